/*
 * Sends each log line to one process-wide sink, and renders or strips the rich-text tags a line
 * may carry. The level calls meet in Write, which passes the text on with its tags intact, to the
 * installed sink or else to the terminal. Both tag renderers use one scanner, so they agree on
 * what counts as a tag. LogCapture swaps the sink for its lifetime and puts the old one back, so
 * nested captures must end in the reverse order of their start.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace hf {

namespace {
// The WebSocket server's threads may log too, so the sink is guarded.
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}

const char* AnsiFor(std::string_view colour) {
    if (colour == "red") return "\x1b[31m";
    if (colour == "green") return "\x1b[32m";
    if (colour == "yellow") return "\x1b[33m";
    if (colour == "blue") return "\x1b[34m";
    if (colour == "magenta") return "\x1b[35m";
    if (colour == "cyan") return "\x1b[36m";
    if (colour == "white") return "\x1b[37m";
    if (colour == "orange") return "\x1b[38;5;208m";
    if (colour == "grey" || colour == "gray") return "\x1b[90m";
    // An unknown or empty colour name falls back to the terminal's default foreground.
    return "\x1b[39m";
}

// Calls onTag(tagName, tagValue, closing) for each recognised tag and onText for the rest.
template <typename OnText, typename OnTag>
void ScanRichText(std::string_view s, OnText onText, OnTag onTag) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '<') {
            size_t end = s.find('>', i);
            // A '<' that opens no recognised tag is plain text, and the scan moves on by one
            // character only. In "1 < 2 <b>x</b>" the first '<' pairs with the '>' of "<b>", the
            // name " 2 <b" matches nothing, and the real tag is still found later.
            if (end != std::string_view::npos) {
                std::string_view inner = s.substr(i + 1, end - i - 1);
                bool closing = !inner.empty() && inner[0] == '/';
                if (closing) inner.remove_prefix(1);
                std::string_view name = inner, value;
                if (auto eq = inner.find('='); eq != std::string_view::npos) {
                    name = inner.substr(0, eq);
                    value = inner.substr(eq + 1);
                }
                if (name == "color" || name == "b" || name == "i" || name == "size") {
                    onTag(name, value, closing);
                    i = end + 1;
                    continue;
                }
            }
        }
        onText(s[i]);
        ++i;
    }
}
}  // namespace

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Write(LogLevel level, std::string_view message) {
    std::string text(message);
    // The lock is held while the sink runs, so writes from several threads come one after another.
    // The mutex is not recursive: a sink must not log through Write or call SetSink.
    std::lock_guard lock(SinkMutex());
    if (CurrentSink())
        CurrentSink()(level, text);
    else
        TerminalSink(level, text);
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

std::string Log::StripRichText(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    ScanRichText(message, [&](char c) { out.push_back(c); }, [](std::string_view, std::string_view, bool) {});
    return out;
}

std::string Log::RichTextToAnsi(std::string_view message) {
    std::string out;
    out.reserve(message.size() + 16);
    ScanRichText(
        message, [&](char c) { out.push_back(c); },
        [&](std::string_view name, std::string_view value, bool closing) {
            // A closing colour tag returns to the default colour, not to an enclosing one. Size
            // tags have no branch here, so they vanish from the output.
            if (name == "color") out += closing ? "\x1b[39m" : AnsiFor(value);
            else if (name == "b") out += closing ? "\x1b[22m" : "\x1b[1m";
            else if (name == "i") out += closing ? "\x1b[23m" : "\x1b[3m";
        });
    return out;
}

void Log::TerminalSink(LogLevel level, const std::string& message) {
    static const bool colour = isatty(fileno(stderr)) != 0;
    const char* prefix = level == LogLevel::Info ? "[info] " : level == LogLevel::Warning ? "[warn] " : "[error] ";
    // The final reset keeps a tag left open in one message from colouring the next line.
    std::string body = colour ? RichTextToAnsi(message) + "\x1b[0m" : StripRichText(message);
    std::fprintf(stderr, "%s%s\n", prefix, body.c_str());
}

LogCapture::LogCapture() {
    // The sink holds this object's address, so a capture has to stay where it was built.
    _previous = Log::SetSink([this](LogLevel level, const std::string& text) { _lines.push_back({level, text}); });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(_previous)); }

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

int LogCapture::Count(std::string_view fragment) const {
    int n = 0;
    for (const auto& l : _lines)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

namespace detail {

void AssertFailed(const char* condition, const char* message, const char* file, int line) {
    // Straight to the terminal: a test's capturing sink would swallow the one line that says
    // why the process stops.
    Log::TerminalSink(LogLevel::Error, std::string(file) + ":" + std::to_string(line) + ": " + message + " (" +
                                           condition + " does not hold)");
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail

}  // namespace hf
