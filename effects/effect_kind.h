// What an effect delivers, and how each kind is selected on the faces that
// name kinds rather than table entries (the file tool, Python, the browser).
//
// A new kind (the upmix, the mask controls) is a value here, a row in
// kKinds and its case in formOutput (effects/forming.cpp).
#pragma once

enum class EffectKind { Center, Sides, Mix, VocalRemover };

struct KindInfo {
    EffectKind kind;
    const char* word;     // for messages and summaries: "center", "vocal remover"
    const char* option;   // the file tool's option naming its output
    char shortOption;
    const char* summary;  // one line for --help and the manual
    bool usesEngine;      // needs the engine's center (else: the input alone)
};

inline constexpr KindInfo kKinds[] = {
    {EffectKind::Center, "center", "center", 'c', "the center", true},
    {EffectKind::Sides, "sides", "sides", 's', "the sides (the input minus the center)", true},
    {EffectKind::Mix, "mix", "mix", 'm', "sides and center at the levels below", true},
    {EffectKind::VocalRemover, "vocal remover", "vocal-remover", 'v', "the classic vocal remover: (L - R) / 2",
     false},
};

inline constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

constexpr const KindInfo& kindInfo(EffectKind kind) {
    for (const KindInfo& info : kKinds)
        if (info.kind == kind) return info;
    return kKinds[0];
}

constexpr bool usesEngine(EffectKind kind) { return kindInfo(kind).usesEngine; }
