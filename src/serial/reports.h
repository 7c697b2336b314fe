#pragma once
// The one-slot mailbox of deferred reports, shown by the report timer as
// "Kestrix - Error" boxes.
#include <cstdint>
#include <string>

enum ReportCodes : int {
    ReportOpenFailed = 1,
    ReportFlushFailed = 2,
    ReportConfigureFailed = 3,
    ReportReadFailed = 4,
    ReportWriteFailed = 5,
    ReportLogAppendFailed = 6,
    ReportLogCreateFailed = 7,
    ReportFontTooSmall = 8,
    ReportFontTooLarge = 9,
    ReportLinkBusy = 10,
    ReportControlStringError = 11,
};

// Posts a report from any thread; the last post wins.
void PostReport(int code, const std::string& port = std::string(), int32_t d0 = 0, int32_t d1 = 0,
                int32_t d2 = 0, int32_t d3 = 0);
