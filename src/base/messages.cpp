/*
 * Routes message texts to an installed sink. With no sink, it prints them to standard error,
 * turning CR into line feeds and putting a prefix before warnings.
 */
#include "base/messages.h"

#include <cstdio>

namespace {
MessageSink Sink = nullptr;

void Deliver(MessageKind kind, const std::string& text)
{
    // The sink gets the text unchanged, CRs included.
    if (Sink) {
        Sink(kind, text);
        return;
    }
    std::string shown = text;
    for (char& c : shown)
        if (c == '\r')
            c = '\n';
    std::fprintf(stderr, "%s%s\n", kind == MessageKind::Warning ? "Kestrix - Error:" : "", shown.c_str());
}
}

void SetMessageSink(MessageSink sink)
{
    Sink = sink;
}

void ShowPlainMessage(const std::string& text)
{
    Deliver(MessageKind::Plain, text);
}

void ShowWarningMessage(const std::string& text)
{
    Deliver(MessageKind::Warning, text);
}

std::string MessageLine(const std::string& text)
{
    return "      " + text + "      ";
}
