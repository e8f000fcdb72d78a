/*
 * Reads GPX through libxml2's SAX2 push parser and hands each waypoint, route point and track
 * point, and each route's start and end, to a GpxSink as its elements close. GpxReader owns a
 * State, which the static callbacks reach through the parser context's _private pointer; it tracks
 * element depth, the point and route being read, and the text element being collected. The first
 * error is kept and stops the parser, and later calls report failure. A caller feeds the bytes in
 * any number of blocks, then calls finish, which ends the document and checks that a root element
 * was seen.
 */
#include "logs/gpx_reader.h"

#include <libxml/parser.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Names and descriptions longer than this are cut: a hostile file must not
// grow the reader.
constexpr size_t textLimit = 4096;

// XML whitespace is these four characters only.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool nameIs(const xmlChar* name, const char* wanted) {
  return std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

enum class Field { none, name, description, time };

// The UTF-8 text cut at `textLimit` bytes, never inside a character.
void appendLimited(std::string& text, const char* bytes, size_t length) {
  // Once the limit is reached, further text for this element is dropped.
  if (text.size() >= textLimit) return;
  size_t room = textLimit - text.size();
  // A piece that is too long is cut at room, then moved back past UTF-8 continuation bytes
  // (10xxxxxx) so the cut falls before a character's first byte; for example, room 3 over "ab"
  // followed by a two-byte character gives length 2.
  if (length > room) {
    length = room;
    while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) --length;
  }
  text.append(bytes, length);
}

}  // namespace

// The same cut for a whole string: a string at or under the limit is left alone; a longer one is
// shortened to at most limit bytes, ending before a character's first byte.
void cutGpxText(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  text.resize(limit);
}

// Accepts an optional sign, digits and at most one dot, with at least one digit in all, inside
// optional whitespace; " -12.5 " gives -12.5, while "1e3", "." and "0x1" are refused and value is
// left unchanged.
bool parseGpxDecimal(const char* begin, const char* end, double& value) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  // Trimmed text of 64 characters or more is refused before any conversion.
  if (end - begin >= 64) return false;
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  bool any = false;
  while (p < end && isDigit(*p)) ++p, any = true;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && isDigit(*p)) ++p, any = true;
  }
  if (!any || p != end) return false;
  double magnitude = 0;
  // from_chars takes "1." and ".5" as strtod does; the sign is ours.
  auto result = std::from_chars(digits, end, magnitude, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

struct GpxReader::State {
  GpxSink& sink;
  xmlParserCtxtPtr parser = nullptr;
  GpxError error = GpxError::None;
  bool finished = false;
  // Nesting of the current element: the root is 1, and every element counts, known or not.
  int depth = 0;
  bool sawRoot = false;
  // The point being read, and the depth of its element (0: none).
  GpxPoint point;
  GpxSink::Kind kind = GpxSink::Kind::Waypoint;
  int pointDepth = 0;
  // The route being read.
  int routeDepth = 0;
  std::string routeName, routeDescription;
  // The text element being collected, if any, and its depth.
  Field field = Field::none;
  int fieldDepth = 0;
  // Points at the point's or route's string that character data goes to; null while no field is
  // open.
  std::string* fieldText = nullptr;

  explicit State(GpxSink& s) : sink(s) {}

  // Only the first reason is kept; stopping the parser ends the callbacks, and feed or finish then
  // see the error.
  void refuse(GpxError why) {
    if (error == GpxError::None) error = why;
    xmlStopParser(parser);
  }

  void startPoint(GpxSink::Kind k, int nAttributes, const xmlChar** attributes) {
    // A point inside another point is refused.
    if (pointDepth != 0) return refuse(GpxError::BadPoint);
    point = GpxPoint{};
    kind = k;
    pointDepth = depth;
    bool hasLat = false, hasLon = false;
    // Five entries an attribute: name, prefix, URI, value, value end.
    for (int i = 0; i < nAttributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      const char* value = reinterpret_cast<const char*>(a[3]);
      const char* valueEnd = reinterpret_cast<const char*>(a[4]);
      if (nameIs(a[0], "lat")) {
        hasLat = parseGpxDecimal(value, valueEnd, point.latitude);
        if (!hasLat) return refuse(GpxError::BadPoint);
      } else if (nameIs(a[0], "lon")) {
        hasLon = parseGpxDecimal(value, valueEnd, point.longitude);
        if (!hasLon) return refuse(GpxError::BadPoint);
      }
    }
    // A point that lacks lat or lon once all its attributes are seen is refused; any other
    // attribute is ignored.
    if (!hasLat || !hasLon) refuse(GpxError::BadPoint);
  }

  void startElement(const xmlChar* name, int nAttributes, const xmlChar** attributes) {
    // Depth is counted even after an error, so that endElement's decrement stays balanced.
    ++depth;
    if (error != GpxError::None) return;
    // The root element must be named gpx; its attributes are not looked at.
    if (depth == 1) {
      sawRoot = true;
      if (!nameIs(name, "gpx")) refuse(GpxError::NotGpx);
      return;
    }
    if (nameIs(name, "wpt")) return startPoint(GpxSink::Kind::Waypoint, nAttributes, attributes);
    if (nameIs(name, "rtept")) return startPoint(GpxSink::Kind::RoutePoint, nAttributes, attributes);
    if (nameIs(name, "trkpt")) return startPoint(GpxSink::Kind::TrackPoint, nAttributes, attributes);
    // A route begins only at an rte that is not inside another route or a point; a nested rte is
    // handled like any other element.
    if (nameIs(name, "rte") && routeDepth == 0 && pointDepth == 0) {
      routeDepth = depth;
      routeName.clear();
      routeDescription.clear();
      sink.routeStart();
      return;
    }
    // Only a point's or a route's own children: extensions may hold names of their own.
    if (field != Field::none) return;
    if (pointDepth != 0 && depth == pointDepth + 1) {
      if (nameIs(name, "name")) field = Field::name, fieldText = &point.name;
      if (nameIs(name, "desc")) field = Field::description, fieldText = &point.description;
      if (nameIs(name, "time")) field = Field::time, fieldText = &point.time;
    } else if (pointDepth == 0 && routeDepth != 0 && depth == routeDepth + 1) {
      if (nameIs(name, "name")) field = Field::name, fieldText = &routeName;
      if (nameIs(name, "desc")) field = Field::description, fieldText = &routeDescription;
    }
    if (field != Field::none) {
      fieldDepth = depth;
      // The text is cleared at the start, so a repeated name, desc or time child keeps only its
      // last text.
      fieldText->clear();
    }
  }

  void endElement() {
    if (error == GpxError::None) {
      // The end of the text element is checked first, then the point, then the route; a point is
      // delivered only at its closing tag, once all its text is gathered.
      if (field != Field::none && depth == fieldDepth) {
        field = Field::none;
        fieldText = nullptr;
      } else if (pointDepth != 0 && depth == pointDepth) {
        pointDepth = 0;
        sink.point(kind, point);
      } else if (routeDepth != 0 && depth == routeDepth) {
        routeDepth = 0;
        sink.routeEnd(routeName, routeDescription);
      }
    }
    --depth;
  }

  // Text for one element may arrive in several calls; each piece is appended within the limit.
  void characters(const xmlChar* text, int length) {
    if (fieldText && length > 0)
      appendLimited(*fieldText, reinterpret_cast<const char*>(text), size_t(length));
  }

  static State* of(void* context) {
    return static_cast<State*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  }
};

namespace {

void onStart(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int nAttributes, int, const xmlChar** attributes) {
  GpxReader::State* state = GpxReader::State::of(context);
  state->startElement(name, nAttributes, attributes);
}

void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  GpxReader::State::of(context)->endElement();
}

void onText(void* context, const xmlChar* text, int length) {
  GpxReader::State::of(context)->characters(text, length);
}

// The program says what is wrong in its own words; libxml2 would print to stderr.
void onError(void*, const xmlError*) {}

}  // namespace

GpxReader::GpxReader(GpxSink& sink) : state_(std::make_unique<State>(sink)) {
  // Zeroing first leaves every unlisted callback null; XML_SAX2_MAGIC makes the parser use the
  // namespace-aware start and end callbacks.
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = onStart;
  handler.endElementNs = onEnd;
  handler.characters = onText;
  // CDATA sections count as text, so a description wrapped in CDATA is kept.
  handler.cdataBlock = onText;
  handler.serror = reinterpret_cast<xmlStructuredErrorFunc>(onError);
  // No handler stores entity declarations, so a document type's entities are
  // never expanded (nor fetched: no network either).
  state_->parser = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
  // Without a parser the error is set here, so feed and finish return false.
  if (!state_->parser) {
    state_->error = GpxError::NotXml;
    return;
  }
  // The callbacks find State through this pointer, so it must be set before the first chunk is
  // parsed.
  state_->parser->_private = state_.get();
  xmlCtxtUseOptions(state_->parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // A file in UTF-16 or a broken encoding is reported without the parser's
  // context, to the thread's handler: that one is kept quiet too.
  xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(onError));
}

GpxReader::~GpxReader() {
  if (state_->parser) {
    // Frees any document the context still holds before the context itself.
    if (state_->parser->myDoc) xmlFreeDoc(state_->parser->myDoc);
    xmlFreeParserCtxt(state_->parser);
  }
}

bool GpxReader::feed(const char* bytes, size_t size) {
  State& s = *state_;
  // After an error this returns false; after finish it parses nothing and returns true.
  if (s.error != GpxError::None || s.finished) return s.error == GpxError::None;
  // Blocks of at most 1 MB: the parser takes an int.
  while (size > 0) {
    // The block size is 1 << 20 bytes: 2.5 MB goes in as 1 MB, 1 MB and 0.5 MB.
    int piece = int(size < (1u << 20) ? size : (1u << 20));
    if (xmlParseChunk(s.parser, bytes, piece, 0) != 0 || !s.parser->wellFormed) {
      if (s.error == GpxError::None) s.error = GpxError::NotXml;
      return false;
    }
    // A handler may have refused the document even though the chunk parsed without a libxml2
    // error.
    if (s.error != GpxError::None) return false;
    bytes += piece;
    size -= size_t(piece);
  }
  return true;
}

bool GpxReader::finish() {
  State& s = *state_;
  if (s.error != GpxError::None) return false;
  if (!s.finished) {
    s.finished = true;
    // A terminate flag of 1 tells the parser the input has ended, so an element still open shows
    // up here as an error.
    if (xmlParseChunk(s.parser, nullptr, 0, 1) != 0 || !s.parser->wellFormed) {
      if (s.error == GpxError::None) s.error = GpxError::NotXml;
    }
    // A document without any element is reported as not XML too.
    if (s.error == GpxError::None && !s.sawRoot) s.error = GpxError::NotXml;
  }
  return s.error == GpxError::None;
}

// Stays None until something fails.
GpxError GpxReader::error() const { return state_->error; }
