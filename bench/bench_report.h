// The summary table the benchmark programs print after the usual console
// output: each figure beside the baseline measured in the same run, with the
// ratio and whether it meets its goal.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesk::bench {

struct Measured {
  double ns = 0;  // real time per iteration
  bool ok = false;
  std::string error;
  benchmark::UserCounters counters;
  bool median = false;  // the median of repetitions, not one run
  // With repetitions, each repetition's time by its number. With
  // --benchmark_enable_random_interleaving the repetitions of all the
  // benchmarks are shuffled, so those of one number run close together.
  std::map<int64_t, double> rounds;
};

// Prints as the console reporter does and keeps each benchmark's figure for
// the summary: the median of its repetitions when run with
// --benchmark_repetitions (also with --benchmark_report_aggregates_only or
// --benchmark_display_aggregates_only, where the single repetitions are not
// reported), else its one run. With `consoleAggregatesOnly` the console
// shows only the aggregates while the summary still sees every repetition.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs)
      if (!consoleAggregatesOnly || r.run_type == Run::RT_Aggregate || r.repetitions <= 1) shown.push_back(r);
    ConsoleReporter::ReportRuns(shown);
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const double ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      Measured& m = results[r.run_name.str()];
      if (!median && r.repetitions > 1 && !r.error_occurred) m.rounds[r.repetition_index] = ns;
      if (!median && m.median) continue;
      m.ok = !r.error_occurred;
      m.error = r.error_message;
      m.ns = ns;
      m.counters = r.counters;
      m.median = median;
    }
  }
  std::map<std::string, Measured> results;
  bool consoleAggregatesOnly = false;
};

// The median of some values, 0 for none.
inline double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the ratios lib / base of their repetitions of the same
// number, or 0 without repetitions. Interleaved, where the machine's speed
// changes under other load from one stretch to the next, each such ratio
// still compares two measurements made close together.
inline double medianRoundRatio(const Measured& lib, const Measured& base, double libItems, double baseItems) {
  std::vector<double> ratios;
  for (const auto& [round, ns] : lib.rounds) {
    const auto b = base.rounds.find(round);
    if (b != base.rounds.end() && b->second > 0) ratios.push_back((ns / libItems) / (b->second / baseItems));
  }
  if (ratios.size() < 2 || ratios.size() != lib.rounds.size()) return 0;
  return medianOf(std::move(ratios));
}

inline std::string formatTime(double ns) {
  char b[32];
  if (ns >= 1e9) {
    std::snprintf(b, sizeof b, "%.2f s", ns / 1e9);
  } else if (ns >= 1e6) {
    std::snprintf(b, sizeof b, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(b, sizeof b, "%.2f us", ns / 1e3);
  } else {
    std::snprintf(b, sizeof b, "%.0f ns", ns);
  }
  return b;
}

// How a row is judged: the library at most `value` times the baseline's
// time, at least `value` times faster than it, or only reported.
struct Goal {
  enum Kind { AtMost, Speedup, None } kind = None;
  double value = 0;
};
inline Goal atMost(double value) { return {Goal::AtMost, value}; }
inline Goal speedup(double value) { return {Goal::Speedup, value}; }
inline Goal reportOnly() { return {}; }

inline void printHeader(int width) {
  std::printf("\n%-*s %12s %12s %10s  %-14s %s\n", width, "figure", "library", "baseline", "ratio", "goal", "");
}

// One row from two times (ns), with the ratio and the verdict; `slower`,
// when given, is the ratio lib / base to show instead of the times' own.
inline void printTimes(int width, const char* figure, double lib, double base, Goal goal, double slower = 0) {
  const bool faster = goal.kind == Goal::Speedup;
  if (slower <= 0) slower = lib / base;
  const double ratio = faster ? 1 / slower : slower;
  char goalText[32] = "";
  const char* verdict = "";
  if (goal.kind != Goal::None) {
    std::snprintf(goalText, sizeof goalText, "%s %.1fx%s", faster ? ">=" : "<=", goal.value, faster ? " faster" : "");
    verdict = (faster ? ratio >= goal.value : ratio <= goal.value) ? "met" : "MISSED";
  }
  std::printf("%-*s %12s %12s %9.2fx  %-14s %s\n", width, figure, formatTime(lib).c_str(), formatTime(base).c_str(),
              ratio, goalText, verdict);
}

// One row: library time against baseline time, each divided by its count
// of items (1 compares whole runs); rows whose runs were filtered out are
// left out. With repetitions the times are medians and the ratio is the
// median of the rounds' ratios (see medianRoundRatio) where they have rounds.
inline void printRow(const std::map<std::string, Measured>& r, int width, const char* figure, const std::string& lib,
                     const std::string& base, Goal goal, double libItems = 1, double baseItems = 1) {
  const auto l = r.find(lib);
  const auto b = r.find(base);
  if (l == r.end() || b == r.end()) return;
  if (!l->second.ok || !b->second.ok) {
    std::printf("%-*s failed: %s\n", width, figure, (!l->second.ok ? l->second.error : b->second.error).c_str());
    return;
  }
  printTimes(width, figure, l->second.ns / libItems, b->second.ns / baseItems, goal,
             medianRoundRatio(l->second, b->second, libItems, baseItems));
}

// Says, under the rows, how their ratios were taken when repetitions ran.
inline void printRatioNote(const std::map<std::string, Measured>& r) {
  const bool rounds = std::any_of(r.begin(), r.end(), [](const auto& m) { return m.second.rounds.size() > 1; });
  if (rounds)
    std::printf("(times: medians of the repetitions; ratios: medians of the ratios of same-numbered repetitions)\n");
}

}  // namespace vesk::bench
