/*
 * Measures how fast the page's event loop and its calls into the program answer while a batch of
 * video probes is in flight. start_script runs first and leaves a 10 ms timer and a loop of calls
 * recording into window.round. probe_script sends every probe at once, and tally_script stops both
 * and returns the delays split at the probes' start and end. Processor time is read around the
 * probe batch only.
 */
#include "responsiveness.h"

#include "process_figures.h"

#include <sstream>
#include <thread>

namespace startup_bench {
namespace {

// Each tick stores how much later than 10 ms it came; each call stores its round trip, with 10 ms
// between calls.
constexpr const char* start_script = R"((() => {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const round = window.round = { ticks: [], calls: [], pinging: true };  // rows of [time, delay]
  let last = performance.now();
  round.timer = setInterval(() => {
    const now = performance.now();
    round.ticks.push([now, now - last - 10]);
    last = now;
  }, 10);
  round.pinger = (async () => {
    while (round.pinging) {
      const sent = performance.now();
      await __SHELL__.core.invoke('cancel_download');
      round.calls.push([sent, performance.now() - sent]);
      await sleep(10);
    }
  })();
})())";

constexpr const char* probe_script = R"((async () => {
  round.begin = performance.now();
  const answers = await Promise.allSettled(
    Array.from({ length: PROBES }, () => __SHELL__.core.invoke('fetch_video', { url: 'LINK' })));
  round.end = performance.now();
  round.answered = answers.filter((answer) => answer.status === 'fulfilled').length;
})())";

// The figures as one string of numbers, in the order of the fields of Responsiveness.
constexpr const char* tally_script = R"((async () => {
  round.pinging = false;
  clearInterval(round.timer);
  await round.pinger;
  const delays = (rows, from, to) => {
    const values = rows.filter(([time]) => time >= from && time <= to).map(([, delay]) => delay);
    values.sort((a, b) => a - b);
    const at = (share) => values[Math.max(0, Math.ceil(values.length * share) - 1)];
    return [values.length, at(0.5), at(0.99), values[values.length - 1]];
  };
  return [round.end - round.begin, round.answered,
          ...delays(round.ticks, 0, round.begin), ...delays(round.ticks, round.begin, round.end),
          ...delays(round.calls, 0, round.begin), ...delays(round.calls, round.begin, round.end)].join(' ');
})())";

// Replaces every occurrence, resuming after the inserted value so a value that contains the name
// is not replaced again.
std::string with(std::string text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

// Reads the four figures tally_script gives per window: count, median, 99th percentile by nearest
// rank (with 200 values, index ceil(198) − 1 = 197) and maximum.
std::istream& operator>>(std::istream& in, Delays& delays) {
  return in >> delays.samples >> delays.p50_ms >> delays.p99_ms >> delays.max_ms;
}

struct CpuTimes {
  double ui_main_thread, ui, web;
};

CpuTimes cpu_times(pid_t ui, pid_t web) { return {main_thread_cpu_ms(ui), cpu_ms(ui), cpu_ms(web)}; }

}  // namespace

Responsiveness measure_responsiveness(e2e::AppSession& app, pid_t pid, int probes, const std::string& link,
                                      std::chrono::milliseconds idle) {
  const pid_t web = helper_named(descendants(pid), web_process);
  app.evaluate(start_script);
  std::this_thread::sleep_for(idle);
  // Sampled after the idle wait and again once every probe has settled, so the tally's own work is
  // not counted.
  const auto before = cpu_times(pid, web);
  app.evaluate(with(with(probe_script, "PROBES", std::to_string(probes)), "LINK", link), std::chrono::minutes(2));
  const auto after = cpu_times(pid, web);

  Responsiveness round;
  round.ui_main_thread_cpu_ms = after.ui_main_thread - before.ui_main_thread;
  round.ui_cpu_ms = after.ui - before.ui;
  round.web_cpu_ms = after.web - before.web;
  std::istringstream figures(app.evaluate(tally_script));
  // The answer's first character is the quote that opens the string; it is skipped, and the
  // numbers follow in tally_script's order.
  char quote = 0;
  figures >> quote >> round.probes_ms >> round.probes_answered >> round.timer_idle >> round.timer_busy >>
      round.call_idle >> round.call_busy;
  if (!figures) throw std::runtime_error("the page's figures could not be read");
  return round;
}

}  // namespace startup_bench
