#include "judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>

namespace melody_test {

namespace {

constexpr double kQuietShare = 0.01; // of the peak: below it, a sample is quiet
constexpr double kGapMs = 0.5;       // a quiet run this long is silence
constexpr double kSameCycle = 0.005; // neighbouring cycles of one tone agree this well
constexpr double kSameTone = 0.01;   // cycles this close belong to one tone

struct Region {
    std::size_t begin;
    std::size_t end; // one past the last loud sample
};

struct Run {           // consecutive cycles of one steady frequency
    std::size_t first; // index of the crossing that starts it
    std::size_t last;  // index of the crossing that ends it
};

std::vector<Region> loud_regions(std::span<const std::int16_t> s, double quiet, std::size_t gap_frames)
{
    std::vector<Region> regions;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::abs(s[i]) < quiet)
            ++i;
        if (i == s.size())
            break;
        Region r{i, i};
        std::size_t quiet_run = 0;
        for (; i < s.size() && quiet_run < gap_frames; ++i) {
            if (std::abs(s[i]) < quiet) {
                ++quiet_run;
            } else {
                quiet_run = 0;
                r.end = i + 1;
            }
        }
        regions.push_back(r);
    }
    return regions;
}

std::vector<double> rising_crossings(std::span<const std::int16_t> s, Region r)
{
    std::vector<double> t;
    for (std::size_t i = r.begin; i + 1 < r.end; ++i) {
        if (s[i] < 0 && s[i + 1] >= 0)
            t.push_back(static_cast<double>(i) + static_cast<double>(s[i]) / (s[i] - s[i + 1]));
    }
    return t;
}

// A run's frequency, in cycles per frame.
double run_frequency(const std::vector<double>& t, const Run& r)
{
    return (r.last - r.first) / (t[r.last] - t[r.first]);
}

bool close(double a, double b, double share)
{
    return std::abs(a / b - 1) < share;
}

// Splits the cycles between the crossings into runs of one frequency; the
// odd cycles where one tone turns into the next belong to neither.
std::vector<Run> steady_runs(const std::vector<double>& t)
{
    std::vector<Run> runs;
    if (t.size() < 3)
        return runs;
    const std::size_t cycles = t.size() - 1;
    auto period = [&](std::size_t k) { return t[k + 1] - t[k]; };
    auto steady = [&](std::size_t k) {
        return (k > 0 && close(period(k), period(k - 1), kSameCycle)) ||
               (k + 1 < cycles && close(period(k), period(k + 1), kSameCycle));
    };
    std::size_t k = 0;
    while (k < cycles) {
        if (!steady(k)) {
            ++k;
            continue;
        }
        const std::size_t first = k;
        while (k + 1 < cycles && steady(k + 1) && close(period(k + 1), period(first), kSameTone))
            ++k;
        ++k;
        if (k - first >= 2)
            runs.push_back({first, k});
    }
    // A stray cycle inside one tone splits it; runs of one frequency that
    // follow each other are one tone, since neighbouring notes never share one.
    std::vector<Run> merged;
    for (const Run& r : runs) {
        if (!merged.empty() && close(run_frequency(t, merged.back()), run_frequency(t, r), kSameTone))
            merged.back().last = r.last;
        else
            merged.push_back(r);
    }
    return merged;
}

// Where a phase-continuous change from frequency a to b happened, given the
// crossing that ends a's last clean cycle, the one that starts b's first,
// and the number of cycles between them (frequencies in cycles per frame).
double boundary(double ta, double tb, double cycles, double a, double b)
{
    if (a == b)
        return (ta + tb) / 2;
    const double at = (cycles + a * ta - b * tb) / (a - b);
    return std::clamp(at, ta, tb);
}

void find_jumps(std::span<const std::int16_t> s, Hearing& h, unsigned rate)
{
    if (h.tones.empty())
        return;
    const double ms = rate / 1000.0;
    std::size_t j = 0;
    Jump current{};
    bool open = false;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const double at = i / ms;
        while (j + 1 < h.tones.size() && at >= h.tones[j + 1].start_ms - 1)
            ++j;
        // Near a boundary either tone's slope is allowed.
        double f = h.tones[j].frequency;
        if (j + 1 < h.tones.size() && at >= h.tones[j + 1].start_ms - 1)
            f = std::max(f, h.tones[j + 1].frequency);
        if (j > 0 && at <= h.tones[j].start_ms + 1)
            f = std::max(f, h.tones[j - 1].frequency);
        const double limit = h.peak * 2 * std::sin(std::numbers::pi * f / rate) * 1.05 + 2;
        const double step = std::abs(static_cast<double>(s[i + 1]) - s[i]);
        if (step > limit) {
            if (!open || step > current.size)
                current = Jump{open ? current.at_ms : at, step, limit};
            open = true;
        } else if (open) {
            h.jumps.push_back(current);
            open = false;
        }
    }
    if (open)
        h.jumps.push_back(current);
}

} // namespace

std::vector<std::int16_t> read_recording(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return samples;
}

Hearing listen(std::span<const std::int16_t> s, unsigned rate)
{
    Hearing h;
    for (std::int16_t v : s)
        h.peak = std::max(h.peak, std::abs(static_cast<double>(v)));
    if (h.peak < 100)
        return h;
    const double ms = rate / 1000.0;
    const auto regions = loud_regions(s, h.peak * kQuietShare, static_cast<std::size_t>(kGapMs * ms));
    for (std::size_t r = 0; r < regions.size(); ++r) {
        if (r > 0)
            h.gaps.push_back({regions[r - 1].end / ms, (regions[r].begin - regions[r - 1].end) / ms});
        const auto t = rising_crossings(s, regions[r]);
        const auto runs = steady_runs(t);
        double start = static_cast<double>(regions[r].begin);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const Run& run = runs[k];
            const double f = run_frequency(t, run);
            double end = static_cast<double>(regions[r].end);
            if (k + 1 < runs.size()) {
                const Run& next = runs[k + 1];
                end = boundary(t[run.last], t[next.first], static_cast<double>(next.first - run.last), f,
                               run_frequency(t, next));
            }
            h.tones.push_back({start / ms, (end - start) / ms, f * rate});
            start = end;
        }
    }
    find_jumps(s, h, rate);
    return h;
}

Verdict judge(const Hearing& heard, std::span<const Note> score, Tolerance tol)
{
    Verdict v;
    char line[160];
    for (std::size_t i = 0; i < heard.tones.size(); ++i) {
        const HeardTone& t = heard.tones[i];
        std::snprintf(line, sizeof line, "%2zu  at %9.2f ms  %8.2f ms  %8.2f Hz\n", i + 1, t.start_ms,
                      t.length_ms, t.frequency);
        v.report += line;
    }
    auto fault = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        v.faults.emplace_back(line);
    };
    if (heard.tones.size() != score.size())
        fault("count: heard %zu tones, the score has %zu", heard.tones.size(), score.size());
    else {
        for (std::size_t i = 0; i < score.size(); ++i) {
            const HeardTone& t = heard.tones[i];
            if (std::abs(t.frequency - score[i].frequency) > tol.frequency_hz)
                fault("pitch: tone %zu is %.2f Hz, not %u Hz", i + 1, t.frequency, score[i].frequency);
            const bool edge = i == 0 || i + 1 == score.size();
            const double allowed = edge ? tol.edge_length_ms : tol.length_ms;
            if (std::abs(t.length_ms - score[i].duration) > allowed)
                fault("length: tone %zu lasts %.2f ms, not %u ms", i + 1, t.length_ms, score[i].duration);
        }
    }
    for (const Gap& g : heard.gaps)
        fault("gap: %.2f ms of silence at %.2f ms", g.length_ms, g.at_ms);
    // The server's stream start and end can splice the first and last
    // moments of the sound; a step there is the stream's, not the tone's.
    const double sound_begin = heard.tones.empty() ? 0 : heard.tones.front().start_ms;
    const double sound_end =
        heard.tones.empty() ? 0 : heard.tones.back().start_ms + heard.tones.back().length_ms;
    for (const Jump& j : heard.jumps)
        if (j.at_ms > sound_begin + tol.edge_length_ms && j.at_ms < sound_end - tol.edge_length_ms)
            fault("jump: a step of %.0f (a clean sine makes at most %.0f) at %.2f ms", j.size, j.limit,
                  j.at_ms);
    v.holds = v.faults.empty();
    return v;
}

} // namespace melody_test
