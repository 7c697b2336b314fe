// Port discovery on a fake /sys/class/tty tree.
#include "serial/discovery.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
TEST(PortSortTest, TtySGoesLastAndNumbersSortByValue)
{
    // Each case pairs an unsorted list with its expected order, including a one-entry list and an
    // empty list.
    const std::vector<std::vector<std::string>> cases[] = {
        {{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS0"},
         {"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyS0", "/dev/ttyS1"}},
        {{"/dev/ttyS10", "/dev/ttyS9"}, {"/dev/ttyS9", "/dev/ttyS10"}},
        {{"/dev/ttyS0", "/dev/ttyUSB0"}, {"/dev/ttyUSB0", "/dev/ttyS0"}},
        {{"/dev/ttyUSB0"}, {"/dev/ttyUSB0"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list = c[0];
        // Suffix numbers compare by value, so ttyS9 precedes ttyS10. ttyS ports come after every
        // other kind, so ttyS0 follows ttyUSB0.
        SortPortNames(list);
        EXPECT_EQ(list, c[1]);
    }
    // PortNamesOutOfOrder(a, b) is true only when a must come after b. Equal names are not out of
    // order, as a strict sort comparison requires.
    EXPECT_TRUE(PortNamesOutOfOrder("/dev/ttyUSB10", "/dev/ttyUSB2"));
    EXPECT_FALSE(PortNamesOutOfOrder("/dev/ttyUSB2", "/dev/ttyUSB10"));
    EXPECT_FALSE(PortNamesOutOfOrder("/dev/ttyUSB2", "/dev/ttyUSB2"));
}

// A fake sysfs tty class: each entry may have a device link to a device
// folder whose driver link names the driver.
class FakeSysfs : public ::testing::Test {
protected:
    // Builds root/class/tty for the sys entries, root/dev for the node names, and root/drivers for
    // the driver folders that the driver links point to.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        sys = root + "/class/tty";
        dev = root + "/dev";
        fs::create_directories(sys);
        fs::create_directories(dev);
        fs::create_directories(root + "/drivers");
    }
    // Like the dialog fixture's AddPort, but the driver folder is named by the caller, so built-in
    // UART drivers can be tested.
    void AddPort(const std::string& name, const std::string& driver)
    {
        const std::string device = root + "/devices/" + name;
        fs::create_directories(device);
        fs::create_directories(root + "/drivers/" + driver);
        fs::create_directory_symlink(root + "/drivers/" + driver, device + "/driver");
        fs::create_directories(sys + "/" + name);
        fs::create_directory_symlink(device, sys + "/" + name + "/device");
    }
    // Makes an empty regular file as the dev node. Opening it succeeds, but it is not a terminal.
    void AddDevNode(const std::string& name)
    {
        FILE* f = std::fopen((dev + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }

    QTemporaryDir dir;
    std::string root, sys, dev;
};

TEST_F(FakeSysfs, ListsDevicesWithADriverSorted)
{
    AddPort("ttyUSB10", "ftdi_sio");
    AddPort("ttyUSB2", "cp210x");
    AddPort("ttyACM0", "cdc_acm");
    AddPort("ttyS1", "serial");
    AddPort("ttyAMA0", "uart-pl011");
    fs::create_directories(sys + "/tty0");             // virtual console: no device
    fs::create_directories(sys + "/ttyX0/device");     // device is no link
    fs::create_directory_symlink(root + "/devices/none", sys + "/ttyY0"); // dangling entry
    // The stale entry must not survive: ListSerialPorts replaces the list instead of appending to
    // it.
    std::vector<std::string> list{"stale"};
    ListSerialPorts(list, sys, dev);
    // Only the five entries with a device link whose driver link exists are listed. The order is
    // ACM, AMA, then USB by suffix value, with ttyS last.
    EXPECT_EQ(list, (std::vector<std::string>{dev + "/ttyACM0", dev + "/ttyAMA0", dev + "/ttyUSB2",
                                              dev + "/ttyUSB10", dev + "/ttyS1"}));
}

TEST_F(FakeSysfs, EntryChecks)
{
    AddPort("ttyUSB0", "ftdi_sio");
    fs::create_directories(sys + "/ttyX0/device/driver"); // a folder, not a link
    EXPECT_TRUE(IsSerialPort("ttyUSB0", sys, dev));
    EXPECT_FALSE(IsSerialPort("ttyX0", sys, dev));
    // Names that resolve to the tty class folder itself or to its parent are rejected.
    EXPECT_FALSE(IsSerialPort(".", sys, dev));
    EXPECT_FALSE(IsSerialPort("..", sys, dev));
    EXPECT_FALSE(IsSerialPort("missing", sys, dev));
}

TEST_F(FakeSysfs, BuiltInUartNeedsAWorkingProbe)
{
    // serial8250 ports are kept only if probing their dev node succeeds, so a listed sys entry is
    // not enough.
    AddPort("ttyS0", "serial8250"); // no /dev node: the probe cannot open it
    AddPort("ttyS1", "serial8250");
    AddDevNode("ttyS1");            // opens, but is no serial device
    EXPECT_FALSE(IsSerialPort("ttyS0", sys, dev));
    EXPECT_FALSE(IsSerialPort("ttyS1", sys, dev));
    std::vector<std::string> list;
    ListSerialPorts(list, sys, dev);
    // Both built-in UARTs fail the probe, so the list falls back to the placeholder.
    EXPECT_EQ(list, std::vector<std::string>{NoPortsFound});
}

TEST_F(FakeSysfs, NothingFoundGivesThePlaceholder)
{
    std::vector<std::string> list{"a", "b"};
    ListSerialPorts(list, sys, dev);
    EXPECT_EQ(list, std::vector<std::string>{"  - no ports found -  "});
    // A sys folder that does not exist also gives the placeholder rather than an error.
    ListSerialPorts(list, root + "/no-such-folder", dev);
    EXPECT_EQ(list, std::vector<std::string>{"  - no ports found -  "});
}
}
