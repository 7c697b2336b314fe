#pragma once
// Finding the serial ports of the machine through sysfs.
#include <string>
#include <vector>

constexpr const char* SysTtyRoot = "/sys/class/tty";
constexpr const char* DevRoot = "/dev";
// The one item of the port list when nothing qualifies.
constexpr const char* NoPortsFound = "  - no ports found -  ";

// Whether sysRoot/name is a usable serial port: it has a device with a
// driver; a "serial8250" device must also answer the serial-information
// request on devRoot/name with a known UART type.
bool IsSerialPort(const std::string& name, const std::string& sysRoot = SysTtyRoot,
                  const std::string& devRoot = DevRoot);
// Clears list and fills it with devRoot + "/" + name for every port found,
// sorted; or with the placeholder alone.
void ListSerialPorts(std::vector<std::string>& list, const std::string& sysRoot = SysTtyRoot,
                     const std::string& devRoot = DevRoot);
// Whether a (earlier) and b (later) must change places: names containing
// "ttyS" go last, trailing numbers compare by value.
bool PortNamesOutOfOrder(const std::string& a, const std::string& b);
void SortPortNames(std::vector<std::string>& list);
