// The fast speeds and the two odd ones (74880, 250000) on a pseudo-terminal:
// what the driver holds after connecting, read with the kernel's termios2
// record; what the caption and the status strip show; and the speed kept in
// the settings file and connected again.
//
// This file reads the kernel's terminal header, which clashes with the C
// library's <termios.h>, so it includes neither <termios.h> nor
// serialtest.h (which brings it in through <pty.h>).
#include "app/status.h"
#include "app/tick.h"
#include "input/terminal.h"
#include "options/settings.h"
#include "serial/port.h"
#include "serial/reports.h"
#include "serial/serialthread.h"
#include "support/termios2.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <asm/termbits.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// A pseudo-terminal whose slave is the port; the master stays open so the
// slave is a live line.
struct KernelPty {
    int master = -1;
    std::string path;

    KernelPty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        char name[256] = {};
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        path = name;
    }
    ~KernelPty()
    {
        if (master >= 0)
            ::close(master);
    }
};

// The record the driver holds for the open port.
termios2 HeldByDriver()
{
    termios2 t{};
    EXPECT_EQ(::ioctl(Link.PortFd.load(), TCGETS2, &t), 0);
    return t;
}

// The speed and the rest of the line as the driver holds them: the speed bits
// of c_cflag (the standard constant, or BOTHER with the speed in bits per
// second), both speed fields, and 8N1 raw with nothing else set.
void ExpectLineHeld(int baud, unsigned speedBits)
{
    const termios2 t = HeldByDriver();
    EXPECT_EQ(t.c_cflag & CBAUD, speedBits);
    EXPECT_EQ(t.c_ospeed, speed_t(baud));
    EXPECT_EQ(t.c_ispeed, speed_t(baud));
    EXPECT_EQ(t.c_cflag & ~(CBAUD | CIBAUD), unsigned(CREAD | CLOCAL | CS8));
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
}

struct SpeedCase {
    int baud;
    unsigned speedBits;
};

// Every speed added after 460800, and the two without a constant.
const SpeedCase NewSpeeds[] = {
    {74880, BOTHER},       {250000, BOTHER},      {500000, B500000},     {576000, B576000},
    {921600, B921600},     {1000000, B1000000},   {1152000, B1152000},   {1500000, B1500000},
    {2000000, B2000000},   {2500000, B2500000},   {3000000, B3000000},   {3500000, B3500000},
    {4000000, B4000000},
};

class SpeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Termios2Available())
            GTEST_SKIP() << "no termios2 here (qemu-user does not emulate it)";
        StartSerialThread();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        StopSerialThread();
    }
    static void Reset()
    {
        ClosePort();
        Link.LastPortName.clear();
        Link.LastPortBaud = 0;
        TakeReport();
    }
};

TEST_F(SpeedTest, ConnectingPutsTheSpeedOnTheLineAndInTheCaption)
{
    const SpeedCase cases[] = {{921600, B921600}, {3000000, B3000000}, {250000, BOTHER}, {74880, BOTHER}};
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.baud);
        KernelPty pty;
        ASSERT_TRUE(OpenPort(pty.path, c.baud, 8, 0, 1));
        EXPECT_EQ(PeekReport(), TReport{});
        EXPECT_EQ(Link.PortBaud, c.baud);
        EXPECT_EQ(Link.LastPortBaud, c.baud);
        ExpectLineHeld(c.baud, c.speedBits);

        std::string caption, title;
        ASSERT_TRUE(CaptionForLink(Link.LinkState.load(), caption, title));
        EXPECT_EQ(title, pty.path + ":" + std::to_string(c.baud));
        EXPECT_EQ(caption, title + "   " + ProgramCaption());
        const auto strip = StatusStripNow(Terminal{}, 0, false, 0);
        EXPECT_EQ(strip[SlotLink].caption, "online");
        EXPECT_TRUE(strip[SlotLink].visible);
        ClosePort();
    }
}

TEST_F(SpeedTest, EveryNewSpeedOpensAsItsConstantOrInBitsPerSecond)
{
    for (const SpeedCase& c : NewSpeeds) {
        SCOPED_TRACE(c.baud);
        KernelPty pty;
        ASSERT_TRUE(OpenPort(pty.path, c.baud, 8, 0, 1));
        ExpectLineHeld(c.baud, c.speedBits);
        ClosePort();
    }
}

TEST_F(SpeedTest, ACustomSpeedKeepsTheLineSettings)
{
    // 7 data bits, odd parity, 2 stop bits at 250000: the flags go with the
    // custom speed as they go with a constant. A pseudo-terminal forces 8
    // data bits and clears the parity enable, so of those only the stop bits
    // and the parity sense show here.
    KernelPty pty;
    ASSERT_TRUE(OpenPort(pty.path, 250000, 7, 1, 2));
    const termios2 t = HeldByDriver();
    EXPECT_EQ(t.c_cflag & ~(CBAUD | CIBAUD | CSIZE | PARENB), unsigned(CREAD | CLOCAL | PARODD | CSTOPB));
    EXPECT_EQ(t.c_ospeed, 250000u);
}

TEST_F(SpeedTest, ASpeedOutsideTheTableStillOpensAt38400)
{
    // Neighbours of the new speeds, and speeds a driver could set, are not
    // in the table.
    for (int baud : {74881, 76800, 249999, 921601, 4000001, 5000000, 1843200}) {
        SCOPED_TRACE(baud);
        KernelPty pty;
        ASSERT_TRUE(OpenPort(pty.path, baud, 8, 0, 1));
        EXPECT_EQ(Link.PortBaud, 38400);
        EXPECT_EQ(Link.LastPortBaud, 38400);
        ExpectLineHeld(38400, B38400);
        ClosePort();
    }
}

std::string SettingsLine(int number)
{
    std::ifstream in(SettingsPath());
    std::string line;
    for (int i = 0; i < number && std::getline(in, line); ++i) {
    }
    return line;
}

TEST_F(SpeedTest, ARememberedSpeedSurvivesTheSettingsFileAndReconnects)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    TColours colours;
    TBellPlayer bell;
    for (const SpeedCase& c : NewSpeeds) {
        SCOPED_TRACE(c.baud);
        KernelPty pty;
        ASSERT_TRUE(OpenPort(pty.path, c.baud, 8, 0, 1));
        ClosePort();
        SaveSettings(ProgramSettings(colours, DesignScreenFont(), bell));
        EXPECT_EQ(SettingsLine(3), std::to_string(c.baud));

        Link.LastPortName.clear();
        Link.LastPortBaud = 0;
        TSettings loaded;
        ASSERT_TRUE(LoadSettings(loaded));
        QFont font;
        TakeProgramSettings(loaded, colours, font, bell);
        EXPECT_EQ(Link.LastPortName, pty.path);
        EXPECT_EQ(Link.LastPortBaud, c.baud);
        ASSERT_TRUE(OpenPort(Link.LastPortName, Link.LastPortBaud, 8, 0, 1));
        ExpectLineHeld(c.baud, c.speedBits);
        ClosePort();
    }
    if (saved)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
}
