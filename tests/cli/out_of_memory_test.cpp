// A reservation of engine blocks that finds no memory stops the run with a
// clear message and leaves every output as it was: without its blocks the
// engine gives silence, which must never become an output. The seam fails
// the Nth reservation: the first engine's, or a later worker's.
#include <sndfile.h>

#include "cli_fixture.h"

namespace {

class OutOfMemory : public CliTest {};

TEST_F(OutOfMemory, AFailedReservationChangesNoOutput) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, toWidth(mixedStereo(400000, 44100, 6), 16));
    const struct {
        const char* faults;
        const char* jobs;
    } cases[] = {{"reserve:1=ENOMEM", "1"}, {"reserve:2=ENOMEM", "3"}, {"reserve:3=ENOMEM", "4"}, {"reserve:1=ENOMEM", "2"}};
    for (const auto& c : cases) {
        writeText(path("c.wav"), "old center");
        RunSetup setup;
        setup.environment = {std::string("MIDSPLIT_FAULTS=") + c.faults};
        const RunResult r = runMidsplitWith({"in.wav", "-c", "c.wav", "-m", "m.wav", "-f", "-j", c.jobs}, dir, setup);
        EXPECT_TRUE(failedWith(r, 1, "out of memory: the engine could not reserve its output blocks"))
            << c.faults << " -j " << c.jobs;
        EXPECT_EQ(fileBytes(path("c.wav")), "old center") << c.faults;
        EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"c.wav", "in.wav"})) << c.faults;
    }
}

}  // namespace
