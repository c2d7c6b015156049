/*
 * Holds one global quality level and turns it into a row of a constant settings table, with text
 * conversion both ways. The rows must stay in the order of the QualityLevel values, because
 * ProfileOf uses the value as the index.
 */
#include "engine/render/Quality.h"

#include <cctype>
#include <string>

namespace hf {

namespace {

// Medium is what the draw-call and triangle budgets are measured against.
constexpr QualityProfile kProfiles[3] = {
    // res  dist  taps caster veg  detail effects scale msaa post
    {512, 35.0f, 1, 0.3f, 0.35f, 18.0f, 0.4f, 0.75f, 0, false},
    {1024, 60.0f, 2, 0.25f, 0.7f, 30.0f, 0.75f, 1.0f, 2, true},
    {2048, 110.0f, 3, 0.0f, 1.0f, 45.0f, 1.0f, 1.0f, 4, true},
};

QualityLevel g_level = QualityLevel::Medium;

}  // namespace

QualityLevel GraphicsQuality::level() { return g_level; }
void GraphicsQuality::SetLevel(QualityLevel level) { g_level = level; }
const QualityProfile& GraphicsQuality::profile() { return ProfileOf(g_level); }
const QualityProfile& GraphicsQuality::ProfileOf(QualityLevel level) {
    // Values outside the table are clamped: -1 gives the first row, 7 the last.
    int i = static_cast<int>(level);
    return kProfiles[i < 0 ? 0 : (i > 2 ? 2 : i)];
}

// Ignores case, so "HIGH" works, but not surrounding spaces. On failure out is left untouched; a
// null out only tests the text.
bool GraphicsQuality::Parse(std::string_view text, QualityLevel* out) {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    QualityLevel l;
    if (t == "low") l = QualityLevel::Low;
    else if (t == "medium") l = QualityLevel::Medium;
    else if (t == "high") l = QualityLevel::High;
    else return false;
    if (out) *out = l;
    return true;
}

const char* GraphicsQuality::Name(QualityLevel level) {
    switch (level) {
        case QualityLevel::Low: return "low";
        case QualityLevel::Medium: return "medium";
        case QualityLevel::High: return "high";
    }
    return "medium";
}

}  // namespace hf
