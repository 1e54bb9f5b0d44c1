/*
 * Walks a fixed list of libsndfile text fields and sets the non-empty ones on the output,
 * rewriting title, comment and software on the way.
 */
#include "tools/midsplit/outputs/tags.h"

#include <string>

void copyTags(SNDFILE* from, SNDFILE* to, const char* effect, const std::string& madeWith) {
    static const int kFields[] = {SF_STR_TITLE,  SF_STR_COPYRIGHT, SF_STR_SOFTWARE,    SF_STR_ARTIST,
                                  SF_STR_COMMENT, SF_STR_DATE,     SF_STR_ALBUM,       SF_STR_LICENSE,
                                  SF_STR_TRACKNUMBER, SF_STR_GENRE};
    const char* title = sf_get_string(from, SF_STR_TITLE);
    const bool hasTitle = title && *title;
    for (int field : kFields) {
        const char* value = sf_get_string(from, field);
        std::string text = value ? value : "";
        if (field == SF_STR_TITLE && hasTitle) text += std::string(" (") + effect + ")";
        // Without a title, comment "live" and effect "mid" give "live; midsplit mid"; an empty
        // comment gives just "midsplit mid".
        if (field == SF_STR_COMMENT && !hasTitle) text += (text.empty() ? "" : "; ") + std::string("midsplit ") + effect;
        if (field == SF_STR_SOFTWARE && !madeWith.empty()) text = madeWith;
        if (!text.empty()) sf_set_string(to, field, text.c_str());
    }
}
