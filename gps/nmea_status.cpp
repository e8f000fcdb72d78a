// GGA, RMC, GSA and GSV fields for the status strip. Unlike the position
// parser these keep empty fields in place, as NMEA 0183 numbers them.
#include "gps/nmea_status.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/utc_time.h"

namespace {

constexpr float kmhPerKnot = 1.852f;

// A number field: false when it is empty or holds no number.
bool numberField(const char* sentence, int index, double& value) {
  char text[32];
  if (!nmeaField(sentence, index, text, sizeof text) || !text[0]) return false;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text;
}

bool intField(const char* sentence, int index, int& value) {
  double number = 0;
  if (!numberField(sentence, index, number) || number < 0 || number > 1e6) return false;
  value = int(number);
  return true;
}

// ddmmyy; years 80 to 99 are 1980 to 1999, the rest this century.
bool readNmeaDate(const char* text, int64_t& day) {
  for (int i = 0; i < 6; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  if (text[6] != 0) return false;
  const int d = (text[0] - '0') * 10 + text[1] - '0';
  const int m = (text[2] - '0') * 10 + text[3] - '0';
  const int y = (text[4] - '0') * 10 + text[5] - '0';
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  const int year = y >= 80 ? 1900 + y : 2000 + y;
  day = daysFromCivil(year, m, d);
  // 31 February and the like would land in the next month.
  return civilFromDays(day).day == d;
}

// A satellite as its system and number, so that it counts once whichever
// talker lists it: GPS talkers number SBAS 33 to 64, GLONASS 65 to 96 and
// QZSS 193 to 202 (QZSS's own talker 1 to 10). 0 for no satellite.
uint16_t satelliteKey(const char* talker, int number) {
  static const char* const systems[] = {"GN", "GP", "GL", "GA", "GB", "BD", "GQ", "QZ", "GI"};
  static const int systemCodes[] = {0, 1, 2, 3, 4, 4, 5, 5, 6};
  constexpr int other = 7, sbas = 8;
  if (number <= 0 || number > 0xFFF) return 0;
  int system = other;
  for (size_t i = 0; i < std::size(systems); ++i)
    if (std::strcmp(talker, systems[i]) == 0) system = systemCodes[i];
  if (system <= 1) {
    if (number <= 32)
      system = 1;
    else if (number <= 64)
      system = sbas;
    else if (number <= 96)
      system = 2;
    else if (number >= 193 && number <= 202)
      system = 5, number -= 192;
  }
  return uint16_t(system << 12 | number);
}

size_t distinctCount(uint16_t* keys, size_t count) {
  std::sort(keys, keys + count);
  return size_t(std::unique(keys, keys + count) - keys);
}

// Each satellite listed once over every set, and for each talker the
// satellites its sets count but have not listed yet (a sequence half read,
// or a receiver that lists fewer than it counts).
int satellitesInView(const ReceiverStatus& status) {
  constexpr size_t room =
      std::size(ReceiverStatus{}.signalSets) * std::size(ReceiverStatus::SignalSet{}.satellites);
  uint16_t all[room];
  uint16_t ofTalker[room];
  size_t allCount = 0;
  int unlisted = 0;
  for (const auto& set : status.signalSets) {
    if (!set.talker[0]) continue;
    std::copy(set.satellites, set.satellites + set.listed, all + allCount);
    allCount += size_t(set.listed);
    // Each talker once, at its first set.
    bool first = true;
    for (const auto* s = status.signalSets; s != &set; ++s)
      if (s->talker[0] && std::strcmp(s->talker, set.talker) == 0) first = false;
    if (!first) continue;
    size_t talkerCount = 0;
    int counted = 0;
    for (const auto& s : status.signalSets) {
      if (!s.talker[0] || std::strcmp(s.talker, set.talker) != 0) continue;
      std::copy(s.satellites, s.satellites + s.listed, ofTalker + talkerCount);
      talkerCount += size_t(s.listed);
      counted = std::max(counted, int(s.count));
    }
    unlisted += std::max(0, counted - int(distinctCount(ofTalker, talkerCount)));
  }
  return int(distinctCount(all, allCount)) + unlisted;
}

}  // namespace

bool nmeaField(const char* sentence, int index, char* out, std::size_t room) {
  if (!sentence || !out || room == 0) return false;
  out[0] = 0;
  const char* p = sentence;
  for (int i = 0; i < index; ++i) {
    p = std::strpbrk(p, ",*");
    if (!p || *p == '*') return false;
    ++p;
  }
  std::size_t length = std::strcspn(p, ",*\r\n");
  if (length >= room) return false;
  std::memcpy(out, p, length);
  out[length] = 0;
  return true;
}

bool nmeaTimeOfDay(const char* field, int64_t& milliseconds) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (int i = 0; i < 6; ++i)
    if (!digit(field[i])) return false;
  const int hours = (field[0] - '0') * 10 + field[1] - '0';
  const int minutes = (field[2] - '0') * 10 + field[3] - '0';
  const int seconds = (field[4] - '0') * 10 + field[5] - '0';
  // Second 60 is a leap second.
  if (hours > 23 || minutes > 59 || seconds > 60) return false;
  const char* p = field + 6;
  int fraction = 0, sent = 0;
  if (*p == '.') {
    for (++p; digit(*p); ++p, ++sent)
      if (sent < 3) fraction = fraction * 10 + (*p - '0');
  }
  if (*p != 0) return false;
  for (int i = sent; i < 3; ++i) fraction *= 10;
  milliseconds = ((hours * 60 + minutes) * 60 + seconds) * int64_t(1000) + fraction;
  return true;
}

bool readGgaStatus(const char* sentence, ReceiverStatus& status) {
  int quality = 0;
  char field[32];
  if (!nmeaField(sentence, 6, field, sizeof field)) return false;
  status.quality = intField(sentence, 6, quality) ? quality : 0;
  int used = 0;
  if (intField(sentence, 7, used)) status.satellitesUsed = used;
  double hdop = 0;
  if (numberField(sentence, 8, hdop) && hdop >= 0) status.hdop = float(hdop);
  return true;
}

bool readRmcStatus(const char* sentence, ReceiverStatus& status) {
  char valid[32];
  if (!nmeaField(sentence, 8, valid, sizeof valid)) return false;
  nmeaField(sentence, 2, valid, sizeof valid);
  // A void RMC ("V") carries stale or no motion.
  double speed = 0, course = 0;
  bool moving = valid[0] == 'A' && numberField(sentence, 7, speed) && speed >= 0;
  status.speedKmh = moving ? float(speed) * kmhPerKnot : -1.0f;
  // A receiver standing still may leave the course empty (u-blox F9P capture).
  status.course =
      moving && numberField(sentence, 8, course) && course >= 0 && course < 360 ? float(course) : -1.0f;
  // The date, from a valid RMC only: a receiver without a fix may send the
  // date of a clock that was never set.
  char date[32], time[32];
  int64_t timeOfDay = 0;
  if (valid[0] == 'A' && nmeaField(sentence, 9, date, sizeof date) &&
      nmeaField(sentence, 1, time, sizeof time) && nmeaTimeOfDay(time, timeOfDay)) {
    int64_t day = -1;
    if (readNmeaDate(date, day)) {
      status.rmcDay = day;
      status.rmcTimeOfDay = timeOfDay;
    }
  }
  return true;
}

bool readGsaStatus(const char* sentence, ReceiverStatus& status) {
  int mode = 0;
  char field[32];
  if (!nmeaField(sentence, 16, field, sizeof field)) return false;
  if (intField(sentence, 2, mode) && mode >= 1 && mode <= 3) status.fixMode = mode;
  double hdop = 0;
  if (numberField(sentence, 16, hdop) && hdop >= 0) status.hdop = float(hdop);
  return true;
}

bool readGsvStatus(const char* sentence, ReceiverStatus& status) {
  char id[8];
  int count = 0;
  if (!nmeaField(sentence, 0, id, sizeof id) || std::strlen(id) != 6 || !intField(sentence, 3, count))
    return false;
  const char talker[3] = {id[1], id[2], 0};
  // Four fields a satellite after the count; NMEA 4.10 adds the signal id last.
  int fields = 4;
  char field[16];
  while (fields < 64 && nmeaField(sentence, fields, field, sizeof field)) ++fields;
  char signal = 0;
  if ((fields - 4) % 4 == 1 && nmeaField(sentence, fields - 1, field, sizeof field)) signal = field[0];
  int message = 1;
  if (!intField(sentence, 2, message)) message = 1;

  using Set = ReceiverStatus::SignalSet;
  Set* set = nullptr;
  for (Set& s : status.signalSets)
    if (!set && s.talker[0] && std::strcmp(s.talker, talker) == 0 && s.signal == signal) set = &s;
  for (Set& s : status.signalSets)
    if (!set && !s.talker[0]) set = &s;
  // More sets than any receiver sends: the one heard from longest ago goes.
  if (!set)
    set = &*std::min_element(std::begin(status.signalSets), std::end(status.signalSets),
                             [](const Set& a, const Set& b) { return a.cycle < b.cycle; });
  const bool known = set->talker[0] && std::strcmp(set->talker, talker) == 0 && set->signal == signal;
  if (!known || message <= 1 || message != set->nextMessage) {
    // A set heard again starts the receiver's next round of sets.
    if (known && set->cycle == status.gsvCycle) ++status.gsvCycle;
    *set = Set{};
    std::memcpy(set->talker, talker, sizeof talker);
    set->signal = signal;
    set->cycle = status.gsvCycle;
  }
  set->count = count;
  set->nextMessage = message + 1;
  for (int at = 4; at + 4 <= fields; at += 4) {
    int number = 0;
    if (set->listed < int(std::size(set->satellites)) && intField(sentence, at, number))
      if (uint16_t key = satelliteKey(talker, number)) set->satellites[set->listed++] = key;
  }
  // A set the receiver no longer sends (its signal lost) stops counting.
  for (Set& s : status.signalSets)
    if (s.talker[0] && s.cycle < status.gsvCycle - 1) s = Set{};
  status.satellitesInView = satellitesInView(status);
  return true;
}

const char* fixTypeText(const ReceiverStatus& status) {
  if (status.quality == 2) return "DGPS";
  if (status.quality == 4 || status.quality == 5) return "RTK";
  if (status.fixMode == 2) return "2D";
  if (status.fixMode == 3) return "3D";
  return "";
}
