// The text metadata of the input reaches every output, with the effect in
// the title (or in the comment when there is no title).
#include <sndfile.h>

#include <map>

#include "cli_fixture.h"

namespace {

using Tags = std::map<int, std::string>;

void writeTagged(const std::string& path, int format, const Tags& tags, const std::vector<int32_t>& words) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Returns from this helper alone, so the caller goes on; sf_strerror(nullptr) gives the reason
    // the open failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Set before the audio, so the text can go into the header. The result is ignored: a container
    // may have no room for a field.
    for (const auto& [field, text] : tags) sf_set_string(file, field, text.c_str());
    sf_writef_int(file, words.data(), sf_count_t(words.size() / 2));
    sf_close(file);
}

// Gives an empty map if the file cannot be opened. Fields outside the list, such as
// SF_STR_SOFTWARE, are not compared.
Tags readTags(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Tags tags;
    if (!file) return tags;
    for (int field : {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_DATE, SF_STR_COMMENT, SF_STR_GENRE,
                      SF_STR_TRACKNUMBER, SF_STR_COPYRIGHT}) {
        const char* text = sf_get_string(file, field);
        // Missing and empty text are treated alike, so a key in the map means there is real text.
        if (text && *text) tags[field] = text;
    }
    sf_close(file);
    return tags;
}

using TagRoundTrip = CliTest;

TEST_F(TagRoundTrip, EveryOutputKeepsTheTagsAndNamesItsEffect) {
    const std::vector<int32_t> audio = toWidth(mixedStereo(12000, 44100, 4), 16);
    const Tags tags = {{SF_STR_TITLE, "Song"},        {SF_STR_ARTIST, "Band"}, {SF_STR_ALBUM, "Album"},
                       {SF_STR_DATE, "1999"},         {SF_STR_COMMENT, "first take"}, {SF_STR_GENRE, "Pop"},
                       {SF_STR_TRACKNUMBER, "7"}};
    for (const char* inputName : {"in.flac", "in.wav"}) {
        const int format = std::string(inputName) == "in.flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                                               : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        writeTagged(path(inputName), format, tags, audio);
        // Expectations come from what the input file really holds, not from tags, since a field
        // its container dropped could never reach an output.
        const Tags given = readTags(path(inputName));
        ASSERT_EQ(given.at(SF_STR_TITLE), "Song") << inputName;
        // The second input writes the same four names again, hence -f.
        ASSERT_TRUE(succeeded(
            run({inputName, "-c", "c.flac", "-s", "s.wav", "-m", "m.ogg", "-v", "v.aiff", "-q", "-f"})));
        // All four outputs come from one run, so each must get its own effect name: "Song
        // (center)" in c.flac, "Song (sides)" in s.wav.
        const std::pair<const char*, const char*> outputs[] = {
            {"c.flac", "center"}, {"s.wav", "sides"}, {"m.ogg", "mix"}, {"v.aiff", "vocal remover"}};
        for (const auto& [name, effect] : outputs) {
            SCOPED_TRACE(std::string(inputName) + " -> " + name);
            const Tags got = readTags(path(name));
            // Stops here if the title is missing, because at() on the next line would throw.
            ASSERT_TRUE(got.count(SF_STR_TITLE)) << "no title";
            EXPECT_EQ(got.at(SF_STR_TITLE), std::string("Song (") + effect + ")");
            // Each container keeps the fields it has room for, unchanged.
            for (const auto& [field, text] : given) {
                // The title is left out because it is meant to change. A field missing from the
                // output passes; one with altered text fails.
                if (field != SF_STR_TITLE && got.count(field)) {
                    EXPECT_EQ(got.at(field), text) << field;
                }
            }
            // The loop above would accept an output that lost every other field, so the artist is
            // demanded outright, except from v.aiff.
            if (std::string(name) != "v.aiff") {
                EXPECT_EQ(got.at(SF_STR_ARTIST), "Band");
            }
        }
    }
    // Without a title the comment names the effect.
    writeTagged(path("untitled.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {{SF_STR_ARTIST, "Band"}}, audio);
    // The name s.flac has not been used above, so this run needs no -f.
    ASSERT_TRUE(succeeded(run({"untitled.flac", "-s", "s.flac", "-q"})));
    const Tags got = readTags(path("s.flac"));
    // The effect must not be turned into a title the input never had.
    EXPECT_EQ(got.count(SF_STR_TITLE), 0u);
    EXPECT_EQ(got.at(SF_STR_COMMENT), "midsplit sides");
    EXPECT_EQ(got.at(SF_STR_ARTIST), "Band");
}

}  // namespace
