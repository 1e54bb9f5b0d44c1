// What an effect delivers, and how each kind is selected on the faces that
// name kinds rather than table entries (the file tool, Python, the browser).
//
// A new kind is a value here, a row in kKinds if the file tool, Python and
// the browser select it by kind, and its case in the processor
// (effects/processor.cpp). The upmix is selected by its layout
// (effects/upmix_layout.h) and has no row here.
#pragma once

enum class EffectKind { Center, Sides, Mix, VocalRemover, Upmix };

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

constexpr bool usesEngine(EffectKind kind) { return kind == EffectKind::Upmix || kindInfo(kind).usesEngine; }
