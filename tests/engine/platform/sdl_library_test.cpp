// The SDL loader refuses a library that lacks a call the window makes, and says so in one line: a
// table with a null call would crash the first frame that makes it.
#include "engine/platform/sdl_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(SdlLibrary, ALibraryWithoutEveryCallGivesNoTableAndOneLine) {
    const struct {
        const char* file;
        const char* said;  // in the one line; null: a table and no line
    } cases[] = {
        {"libSDL2-2.0.so.0", nullptr},                       // the system's SDL
        {BRICK_TEST_SDL_STUB, "has no SDL_GL_SwapWindow"},   // every call but one
        {"libm.so.6", "has no SDL_InitSubSystem, SDL_QuitSubSystem"},  // a library without any
        {"libbrick-no-such-library.so.0", "cannot load libbrick-no-such-library.so.0"},
    };
    for (const auto& c : cases) {
        engine::SdlCalls calls;
        testing::internal::CaptureStderr();
        const engine::SdlCalls* loaded = engine::LoadSdl(c.file, calls);
        const std::string log = testing::internal::GetCapturedStderr();
        if (!c.said) {
            EXPECT_EQ(loaded, &calls) << c.file;
            EXPECT_TRUE(calls.GL_SwapWindow && calls.RWFromConstMem) << c.file;
            EXPECT_EQ(log, "") << c.file;
            continue;
        }
        EXPECT_EQ(loaded, nullptr) << c.file;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.file << ":\n" << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << c.file << ":\n" << log;
    }
}

}  // namespace
