/*
 * Translates parameter values between the forms a host deals in: plain numbers, normalized 0 to 1,
 * and display text. dawParameterInfo supplies the range, steps and unit that the conversions work
 * from, built in for the effect and the bypass and read from kParams for the controls. Values pass
 * through heldValue before they are normalized or shown, and stepped ones are rounded instead on
 * the way back. The functions keep no state, so calls need no order.
 */
#include "daw/parameters.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The bypass is tested first because controlOf indexes the control list and is valid from
// ParamFirstControl on.
bool isToggle(int parameter) { return parameter == ParamBypass || (parameter >= ParamFirstControl && kParams[controlOf(parameter)].toggled); }

// Text without leading and trailing blanks equals word, ignoring case.
bool sameWord(const char* text, const char* word) {
    while (*text == ' ') ++text;
    const std::size_t n = std::strlen(word);
    // A prefix match is not enough: what follows may be blanks alone, so "on " equals "On" but
    // "only" does not.
    if (strncasecmp(text, word, n) != 0) return false;
    for (text += n; *text == ' '; ++text) {}
    return *text == '\0';
}

// value with `decimals` decimals and then suffix, in any locale.
void fixedText(double value, int decimals, const char* suffix, char* text, std::size_t size) {
    char number[64];
    // to_chars ignores the locale, so the decimal sign stays a point where printf might write a
    // comma. It writes no zero byte, hence the one kept free for the next line.
    const auto written = std::to_chars(number, number + sizeof number - 1, value, std::chars_format::fixed, decimals);
    *written.ptr = '\0';
    std::snprintf(text, size, "%s%s", number, suffix);
}

}  // namespace

const char* unitText(const char* lv2Unit) {
    if (!lv2Unit) return "";
    if (!std::strcmp(lv2Unit, "db")) return "dB";
    if (!std::strcmp(lv2Unit, "hz")) return "Hz";
    return lv2Unit;
}

DawParameterInfo dawParameterInfo(int parameter) {
    if (parameter == ParamEffect)
        return {"effect", "Effect", "", 0.0, double(kStereoEffectCount - 1), double(kDefaultEffect), kStereoEffectCount - 1, false, false};
    if (parameter == ParamBypass) return {"bypass", "Bypass", "", 0.0, 1.0, 0.0, 1, false, true};
    const ParamInfo& row = kParams[controlOf(parameter)];
    return {row.symbol,       row.name,          unitText(row.unit), row.minimum, row.maximum,
            row.defaultValue, row.toggled ? 1 : 0, row.logarithmic,  false};
}

float dawDefault(int parameter) { return float(dawParameterInfo(parameter).defaultValue); }

float heldValue(int parameter, double value) {
    if (parameter == ParamEffect) return float(selectedEffect(float(value)));
    if (parameter == ParamBypass) return value > 0.5 ? 1.0f : 0.0f;
    return float(heldInRange(controlOf(parameter), value));
}

// Logarithmic ranges need a minimum above 0. With 20 to 20000, a held 200 gives log(10) /
// log(1000), a third of the way; linearly it would sit below 0.01.
double normalizedInRange(double minimum, double maximum, bool logarithmic, double held) {
    if (logarithmic) return std::log(held / minimum) / std::log(maximum / minimum);
    return (held - minimum) / (maximum - minimum);
}

double plainInRange(double minimum, double maximum, bool logarithmic, double normalized) {
    // NaN fails both comparisons and passes through, so fromNormalized deals with it before
    // calling.
    const double n = normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
    if (logarithmic) return minimum * std::pow(maximum / minimum, n);
    return minimum + n * (maximum - minimum);
}

double toNormalized(int parameter, double plain) {
    const DawParameterInfo info = dawParameterInfo(parameter);
    return normalizedInRange(info.minimum, info.maximum, info.logarithmic, heldValue(parameter, plain));
}

double fromNormalized(int parameter, double normalized) {
    const DawParameterInfo info = dawParameterInfo(parameter);
    if (std::isnan(normalized)) return info.defaultValue;
    if (info.steps) {
        const double n = normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
        // Adding a half before floor picks the nearest step: with 4 steps from 0, 0.6 becomes
        // floor(2.9) = 2.
        return info.minimum + std::floor(n * info.steps + 0.5);
    }
    // Held again because the mapping knows the range but not the row's own rule.
    return heldValue(parameter, plainInRange(info.minimum, info.maximum, info.logarithmic, normalized));
}

void valueText(int parameter, double value, char* text, std::size_t size) {
    if (!size) return;
    const double held = heldValue(parameter, value);
    if (parameter == ParamEffect) {
        // heldValue has already brought the value to an existing index, so the table access stays
        // in range.
        std::snprintf(text, size, "%s", kEffects[int(held)].name);
    } else if (parameter == ParamBypass) {
        std::snprintf(text, size, "%s", held > 0.5 ? "On" : "Off");
    } else {
        rowValueText(kParams[controlOf(parameter)], held, text, size);
    }
}

// The order of the tests matters: a toggle never shows a number, and a level at its minimum shows
// as silence before number formatting is reached. Hz gets no decimals, dB one, the rest two.
void rowValueText(const ParamInfo& row, double held, char* text, std::size_t size) {
    if (!size) return;
    const char* unit = unitText(row.unit);
    const bool db = !std::strcmp(unit, "dB"), hz = !std::strcmp(unit, "Hz");
    const char* suffix = db ? " dB" : hz ? " Hz" : "";
    if (row.toggled)
        std::snprintf(text, size, "%s", held > 0.5 ? "On" : "Off");
    else if (row.silentBelow && held <= row.minimum)
        std::snprintf(text, size, "-inf%s", suffix);
    else
        fixedText(held, hz ? 0 : db ? 1 : 2, suffix, text, size);
}

bool valueFromText(int parameter, const char* text, double& value) {
    if (!text) return false;
    if (parameter == ParamEffect) {
        // Names are tried first; text that matches none goes on to the number parser, so an index
        // such as "2" selects an effect too.
        for (int i = 0; i < kStereoEffectCount; ++i) {
            if (sameWord(text, kEffects[i].name)) {
                value = i;
                return true;
            }
        }
    }
    if (isToggle(parameter)) {
        if (sameWord(text, "On")) return value = 1.0, true;
        if (sameWord(text, "Off")) return value = 0.0, true;
    }
    while (*text == ' ') ++text;
    double number = 0.0;
    const char* end = text + std::strlen(text);
    // from_chars does not accept a leading plus, so it is stepped over. It does read "-inf", which
    // lets the silence text come back as a number for heldValue to hold.
    const auto parsed = std::from_chars(text + (*text == '+'), end, number);
    if (parsed.ec != std::errc() || std::isnan(number)) return false;
    end = parsed.ptr;
    while (*end == ' ') ++end;
    const DawParameterInfo info = dawParameterInfo(parameter);
    // What follows the number must be nothing or this parameter's unit, in either case: "-6 db"
    // passes for a dB row, "-6 Hz" does not. value is written after this check, so a refusal
    // leaves it alone.
    if (*end && !(info.unit[0] && sameWord(end, info.unit))) return false;
    value = heldValue(parameter, number);
    return true;
}
