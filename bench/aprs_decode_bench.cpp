// The APRS decoder over a mixed feed of TNC2 lines as APRS-IS serves them: plain and compressed
// positions, Mic-E, objects, messages and acknowledgements, weather, telemetry and status, from
// 12,000 generated lines with the shipped device table and symbol index loaded. One iteration
// decodes every line once; the rate is packets per second on one core.
//
// Heap allocations are counted: per packet while decoding, and per packet while copying the
// decoded packet, which is what the packet's own strings and containers need. The difference is
// what decoding allocates beyond its result.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "model/aprs/device_table.h"
#include "model/aprs/symbol_index.h"

namespace aprs_decode_bench {

// Allocations made by this thread; the benchmark runs on one.
thread_local uint64_t allocations = 0;

}  // namespace aprs_decode_bench

// Replaces the allocator of the whole program, so library allocations on this thread count too.
// The standard array forms forward to this one and are counted as well. A size of 0 asks malloc
// for 1 byte, because malloc(0) may return null while operator new must not.
void* operator new(std::size_t size) {
  ++aprs_decode_bench::allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both forms are replaced, since the compiler may call either with or without the size, and memory
// from malloc must go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace aprs_decode_bench {

// Makes the packet lines from a generator with a fixed seed, so repeated runs of one build decode
// the same lines. Many expressions draw several numbers around a "+", whose operands have no fixed
// order of evaluation, so another compiler may produce other lines.
class Lines {
 public:
  Lines() : random_(2024) {}

  std::vector<std::string> make(size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    while (lines.size() < count) {
      // The limits below are cumulative percentages: 30 plain positions, 10 compressed, 20 Mic-E,
      // 5 objects, 10 messages, 10 weather, 7 telemetry and 8 status. A pick of 62, for example,
      // falls between 60 and 65 and gives an object. Mic-E writes its own header, because its
      // destination address holds the latitude.
      const int pick = int(random_() % 100);
      if (pick < 30)
        lines.push_back(header(tocall()) + plainPosition());
      else if (pick < 40)
        lines.push_back(header(tocall()) + compressedPosition());
      else if (pick < 60)
        lines.push_back(micE());
      else if (pick < 65)
        lines.push_back(header(tocall()) + object());
      else if (pick < 75)
        lines.push_back(header(tocall()) + message());
      else if (pick < 85)
        lines.push_back(header("APX219") + weather());
      else if (pick < 92)
        lines.push_back(header("APN391") + telemetry());
      else
        lines.push_back(header(tocall()) + status());
    }
    return lines;
  }

 private:
  // Both ends are included: between(1, 15) is 1 plus a remainder of 0 to 14. `high` must not be
  // below `low`, or the divisor is 0 or wraps round.
  int between(int low, int high) { return low + int(random_() % unsigned(high - low + 1)); }
  char letter() { return char('A' + between(0, 25)); }
  char digit() { return char('0' + between(0, 9)); }
  // Takes the array by reference so that its length is deduced, also from a braced list. Such a
  // list lives only to the end of the full expression, so the result has to be copied or used
  // there.
  template <class T, size_t N>
  const T& oneOf(const T (&items)[N]) {
    return items[random_() % N];
  }

  // At most 9 characters, such as six and "-15", which is the width of a message's addressee
  // field.
  std::string call() {
    std::string c{oneOf({'K', 'W', 'N', 'D', 'G', 'F', 'V'}), letter(), digit(), letter(),
                  letter()};
    if (random_() % 2) c += letter();
    if (random_() % 3 == 0) c += "-" + std::to_string(between(1, 15));
    return c;
  }
  std::string tocall() {
    static const char* const calls[] = {"APDR16", "APWW11", "APX219", "APN391", "APRS",   "APDW17",
                                        "APLRG1", "APMI06", "APOT30", "APTT4",  "APBPQ1", "APK102"};
    return oneOf(calls);
  }
  std::string header(const std::string& destination) {
    static const char* const paths[] = {
        ",WIDE1-1,WIDE2-1,qAR,", ",TCPIP*,qAC,", ",WIDE2-2,qAO,",
        ",N0DIG*,WIDE2-1,qAR,",  ",qAS,",        ",DB0ABC*,WIDE2*,qAR,"};
    const char* const gates[] = {"T2EUROPE", "T2USANE", "IGATE-10", "DB0XYZ-10", "W1GATE"};
    return call() + ">" + destination + oneOf(paths) + oneOf(gates) + ":";
  }
  // Takes 0 to 99 and keeps the leading zero, so 7 gives "07"; a larger value would yield a
  // character that is no digit. threeDigits() and fiveDigits() build on it, with limits of 999 and
  // 99999: 10132 splits into "10" and "132".
  std::string twoDigits(int v) { return std::string{char('0' + v / 10), char('0' + v % 10)}; }
  std::string threeDigits(int v) { return char('0' + v / 100) + twoDigits(v % 100); }
  std::string fiveDigits(int v) { return twoDigits(v / 1000) + threeDigits(v % 1000); }
  // Degrees stop at 89, so that with up to 59.99 minutes added the value stays below 90.
  // longitude() stops at 179 for the same reason.
  std::string latitude() {
    return twoDigits(between(0, 89)) + twoDigits(between(0, 59)) + "." + twoDigits(between(0, 99)) +
           (random_() % 2 ? "N" : "S");
  }
  std::string longitude() {
    return threeDigits(between(0, 179)) + twoDigits(between(0, 59)) + "." +
           twoDigits(between(0, 99)) + (random_() % 2 ? "W" : "E");
  }
  std::string comment() {
    static const char* const comments[] = {"",
                                           " APRSdroid on the road",
                                           " 146.520MHz T088 +060 Club repeater",
                                           "/A=001234 Mobile",
                                           " Home station, monitoring 145.500",
                                           " LoRa iGate !W5 !",
                                           " Running on solar |!(\"+$5%8|"};
    return oneOf(comments);
  }
  std::string plainPosition() {
    const int form = between(0, 3);
    const std::string position =
        latitude() + oneOf({'/', '\\'}) + longitude() + oneOf({'>', '-', '#', 'k', '&'});
    if (form == 0) return "!" + position + comment();
    if (form == 1)
      return "=" + position + threeDigits(between(1, 360)) + "/" + threeDigits(between(0, 120)) +
             comment();
    if (form == 2)
      return "=" + position + "PHG" + digit() + digit() + digit() + digit() + comment();
    // Days end at 28 so that the stamp names a day every month has.
    return "@" + twoDigits(between(1, 28)) + twoDigits(between(0, 23)) + twoDigits(between(0, 59)) +
           "z" + position + comment();
  }
  // Fills the digits from the last to the first, each as a character from 33 on. With four digits
  // 12345 leaves remainders 60, 44, 1 and 0, which gives !"M] as text. `value` must be below 91 to
  // the power of `digits`, or its upper part is lost.
  std::string base91(int value, int digits) {
    std::string out(size_t(digits), '!');
    for (int i = digits - 1; i >= 0; --i) {
      out[size_t(i)] = char(33 + value % 91);
      value /= 91;
    }
    return out;
  }
  std::string compressedPosition() {
    // The largest value of either is 68,566,679, just below 91 to the fourth power (68,574,961),
    // so four base-91 digits hold it.
    const int y = between(0, 380926 * 180 - 1), x = between(0, 190463 * 360 - 1);
    return oneOf({"!", "="}) + std::string("/") + base91(y, 4) + base91(x, 4) +
           oneOf({'>', '-', 'k'}) + char(between(34, 122)) + char(between(33, 90)) +
           oneOf({'[', 'G', 'S'}) + comment();
  }
  // The latitude's six digits go into the destination address, while longitude, speed and course
  // follow as single bytes offset by 28. Some of these bytes are control characters, so the line
  // is not plain printable text.
  std::string micE() {
    int d[6] = {between(0, 8), between(0, 9), between(0, 5),
                between(0, 9), between(0, 9), between(0, 9)};
    std::string destination;
    for (int i = 0; i < 6; ++i) {
      // A digit is written from '0' or from 'P', so 3 becomes "3" or "S", and the choice itself
      // carries a flag. The first three are message bits, the fourth is north or south and the
      // sixth is west or east. The fifth stays low, which adds no 100 degrees to the longitude.
      const bool high = i == 3 || i == 5 ? random_() % 2 == 0 : i < 3 ? random_() % 4 != 0 : false;
      destination += char((high ? 'P' : '0') + d[i]);
    }
    std::string info = oneOf({"`", "'"});
    info += char(28 + between(0, 99));
    info += char(28 + between(0, 59));
    info += char(28 + between(0, 99));
    const int speed = between(0, 120), course = between(0, 359);
    // Three bytes share speed and course. Speed 88 and course 251 give 28 + 8 = 36, then 28 + 80 +
    // 2 = 110, then 28 + 51 = 79.
    info += char(28 + speed / 10);
    info += char(28 + (speed % 10) * 10 + course / 100);
    info += char(28 + course % 100);
    info += oneOf({'>', 'k', 'j', '['});
    info += '/';
    static const char* const rests[] = {
        "]\"4+}Monitoring 146.520=", "`\"3r}Yaesu FT5D_3", ">Hello^", "", " On the way",
        "`IO91sx/- grid_(",          "'Mic-E tracker|3"};
    info += oneOf(rests);
    return call() + ">" + destination + ",WIDE1-1,WIDE2-1,qAR," + oneOf({"T2EUROPE", "IGATE-10"}) +
           ":" + info;
  }
  std::string object() {
    // Names are padded to nine characters, the fixed width after which the live or killed mark is
    // read.
    static const char* const names[] = {"LEADER   ", "147.000-N", "EVENT-1  ", "WX-STN   ",
                                        "SHELTER  "};
    return ";" + std::string(oneOf(names)) + oneOf({'*', '_'}) + "092345z" + latitude() + "/" +
           longitude() + oneOf({'r', '>', '_'}) + comment();
  }
  std::string message() {
    const int form = between(0, 4);
    std::string addressee = call();
    // Only ever pads, as call() gives no more than nine characters. The bulletin below reaches the
    // same width with "BLN", a digit and five spaces.
    addressee.resize(9, ' ');
    if (form == 0) return ":" + addressee + ":ack" + std::to_string(between(1, 999));
    if (form == 1)
      return ":BLN" + std::string(1, digit()) + "     :Net tonight at 8 on the club repeater";
    return ":" + addressee + ":Hello, are you on the air tonight?{" +
           std::to_string(between(1, 99999));
  }
  std::string weather() {
    std::string fields = threeDigits(between(0, 359)) + "/" + threeDigits(between(0, 40)) + "g" +
                         threeDigits(between(0, 60)) + "t" + threeDigits(between(0, 99)) + "r" +
                         threeDigits(between(0, 20)) + "p" + threeDigits(between(0, 50)) + "P" +
                         threeDigits(between(0, 50)) + "h" + twoDigits(between(0, 99)) + "b" +
                         fiveDigits(between(9800, 10400)) + "L" + threeDigits(between(0, 999));
    // The form without a position marks wind direction and speed by letters, so "270/012g020"
    // becomes "c270s012g020"; substr(4) steps over the slash.
    if (random_() % 2)
      return "_" + twoDigits(between(1, 12)) + twoDigits(between(1, 28)) + "1200c" +
             fields.substr(0, 3) + "s" + fields.substr(4) + "wRSW";
    return "@" + twoDigits(between(1, 28)) + "1200z" + latitude() + "/" + longitude() + "_" +
           fields + ".DsVP";
  }
  std::string telemetry() {
    // One in four is a message naming the channels. The std::string is needed because two
    // character pointers cannot be added.
    if (random_() % 4 == 0)
      return ":" + std::string("N0TLM-11 ") + ":PARM.Volts,Temp,Light,Pres,Alt,B1,B2";
    std::string t = "T#" + threeDigits(between(0, 999));
    for (int i = 0; i < 5; ++i) t += "," + threeDigits(between(0, 255));
    t += ",";
    for (int i = 0; i < 8; ++i) t += char('0' + between(0, 1));
    return t + " Balloon telemetry";
  }
  std::string status() {
    static const char* const texts[] = {">Net tonight on 146.520", ">092345zOn the road again",
                                        ">IO91SX/-QRV", ">Beacon^B7", ">APRS-IS for Linux 1.0"};
    return oneOf(texts);
  }

  // Each draw advances this state, so an extra draw anywhere changes the lines made after it.
  std::mt19937 random_;
};

const std::vector<std::string>& lines() {
  static const std::vector<std::string> all = [] {
    // The shipped tables, whatever folder the benchmark runs from.
    setenv("TOLVANE_RESOURCES", QEL_TEST_DATA_DIR "/aprs", 1);
    // Missing tables only print a warning and the run goes on. Asking for both here also brings
    // their first use ahead of the timed loop.
    if (QelAprsDevices::shared().tocalls().empty() ||
        QelAprsSymbolIndex::shared().destinationCodes().empty())
      std::fprintf(stderr, "APRS tables missing under %s/aprs\n", QEL_TEST_DATA_DIR);
    return Lines().make(12000);
  }();
  return all;
}

const QelDate kReceived = QelDate::fromUnixSeconds(1710072000);

void BM_DecodeMixedLines(benchmark::State& state) {
  const auto& all = lines();
  // What the decoded packets' own strings and containers need: the allocations of copying them.
  uint64_t ownAllocations = 0, decoded = 0;
  // An untimed pass decodes each line once and counts only the allocations of copying the packet,
  // by reading the counter right before and right after the copy.
  for (const auto& line : all)
    if (const auto packet =
            QelAprsDecoder::decodeTnc2Line(QelAprsDecoder::bytesOf(line), kReceived)) {
      ++decoded;
      const uint64_t start = allocations;
      QelAprsPacket copy = *packet;
      ownAllocations += allocations - start;
      benchmark::DoNotOptimize(copy);
    }

  // Read after the lines are made and the copies counted, so that neither enters the decoding
  // figure.
  const uint64_t before = allocations;
  for (auto _ : state)
    for (const auto& line : all) {
      auto packet = QelAprsDecoder::decodeTnc2Line(QelAprsDecoder::bytesOf(line), kReceived);
      benchmark::DoNotOptimize(packet);
    }
  // Counts lines, whether or not they decode. Both allocation counters divide by lines, so they
  // can be subtracted from each other; "decoded" tells how many lines gave a packet.
  const double packets = double(state.iterations()) * double(all.size());
  state.SetItemsProcessed(int64_t(packets));
  state.counters["allocs/packet"] = double(allocations - before) / packets;
  state.counters["own allocs/packet"] = double(ownAllocations) / double(all.size());
  state.counters["decoded"] = double(decoded);
}
BENCHMARK(BM_DecodeMixedLines)->Unit(benchmark::kMillisecond);

}  // namespace aprs_decode_bench

BENCHMARK_MAIN();
