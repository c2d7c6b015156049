#pragma once
// Engine logger: three levels, one replaceable sink so tests can capture lines.
// Messages may carry rich-text colour tags ("<color=green>ok</color>"); they are kept
// in the message and rendered (terminal colours or stripped) by the sink.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    // Replaces the sink; returns the previous one. An empty sink restores the terminal sink.
    static Sink SetSink(Sink sink);
    // Terminal sink: colour tags become ANSI colours when stderr is a terminal, else are stripped.
    static void TerminalSink(LogLevel level, const std::string& message);
    // Removes <color=...>, </color>, <b>, </b>, <i>, </i>, <size=..>, </size> tags.
    static std::string StripRichText(std::string_view message);
    // Turns colour tags into ANSI escape sequences.
    static std::string RichTextToAnsi(std::string_view message);
};

// Captures log lines for the lifetime of the object (tests).
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return _lines; }
    bool Contains(std::string_view fragment) const;
    int Count(std::string_view fragment) const;
    void Clear() { _lines.clear(); }

private:
    std::vector<Line> _lines;
    Log::Sink _previous;
};

}  // namespace hf
