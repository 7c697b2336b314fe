#include "serial/reports.h"

#include <mutex>

namespace {
std::mutex MailboxLock;
}

int ReportCode = 0;
std::string ReportPort;
int32_t ReportData[4] = {0, 0, 0, 0};

void PostReport(int code, const std::string& port, int32_t d0, int32_t d1, int32_t d2, int32_t d3)
{
    std::lock_guard<std::mutex> hold(MailboxLock);
    ReportPort = port;
    ReportData[0] = d0;
    ReportData[1] = d1;
    ReportData[2] = d2;
    ReportData[3] = d3;
    ReportCode = code;
}
