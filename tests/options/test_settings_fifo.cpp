// A settings file that is a named pipe is treated as unreadable: the program
// starts with its defaults instead of waiting for a writer that never comes.
#include "options/settings.h"
#include "serial/port.h"
#include "support/deadline.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST(SettingsFifo, IsReadAsNoSettingsWithoutBlocking)
{
    QTemporaryDir dir;
    const std::string config = dir.path().toStdString();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_EQ(::mkfifo(SettingsPath().c_str(), 0600), 0);
    bool loaded = true;
    TSettings settings;
    MustReturnWithin(std::chrono::seconds(10), [&] { loaded = LoadSettings(settings); });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(settings == TSettings{}) << "nothing taken from the fifo";
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
