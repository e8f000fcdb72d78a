// Text drawn into bitmaps: DejaVu Sans found through fontconfig, rendered by
// FreeType as crisp one-bit glyphs (colours stay exact, as on every bitmap).
// A character DejaVu Sans lacks (Chinese, Japanese, Korean, ...) comes from
// the face fontconfig picks for it.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/raster_internal.h"
#include "platform/raster_tiled.h"
#include "platform/text_internal.h"

namespace {

struct Glyph {
  int left = 0;  // from the pen position to the first column
  int top = 0;   // from the baseline up to the first row
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<uint8_t> ink;    // one byte a pixel, rows top first
  std::vector<uint64_t> bits;  // the same, a word a row, lowest bit first; empty when wider than 64
};

struct Metrics {
  int ascent = 0;
  int lineHeight = 0;
};

class FontCache {
 public:
  // Null when no font can be had.
  bool select(int pixelHeight) {
    if (!ready()) return false;
    if (pixelHeight == size_) return true;
    if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelHeight)) != 0) return false;
    size_ = pixelHeight;
    std::fill(std::begin(ascii_), std::end(ascii_), nullptr);
    return true;
  }
  Metrics metrics() const {
    const FT_Size_Metrics& m = face_->size->metrics;
    Metrics out;
    out.ascent = int(m.ascender >> 6);
    out.lineHeight = std::max(int(m.height >> 6), out.ascent - int(m.descender >> 6));
    return out;
  }
  // Cached per size and character: the faces are asked only the first time.
  const Glyph& glyph(char32_t code) {
    const uint64_t key = (uint64_t(size_) << 32) | code;
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) return found->second;
    Glyph& g = glyphs_[key];
    FT_Face face = faceFor(code);
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return g;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = int((slot->advance.x + 32) >> 6);
    g.width = int(bitmap.width);
    g.rows = int(bitmap.rows);
    g.ink.assign(size_t(g.width) * size_t(g.rows), 0);
    if (g.width <= 64) g.bits.assign(size_t(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
      for (int x = 0; x < g.width; ++x) {
        const bool on =
            bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
        g.ink[size_t(y) * size_t(g.width) + size_t(x)] = on;
        if (on && g.width <= 64) g.bits[size_t(y)] |= uint64_t(1) << x;
      }
    }
    return g;
  }
  // The glyph as glyph() gives it, ASCII from a table of the current size:
  // map labels are mostly ASCII, and each character is looked up twice.
  const Glyph& cachedGlyph(char32_t code) {
    if (code >= 128) return glyph(code);
    if (!ascii_[code]) ascii_[code] = &glyph(code);
    return *ascii_[code];
  }
  void useFile(const std::string& path) {
    std::fill(std::begin(ascii_), std::end(ascii_), nullptr);
    drop();
    override_ = path;
  }

 private:
  bool ready() {
    if (face_) return true;
    if (tried_) return false;
    tried_ = true;
    const std::string file = override_.empty() ? fontconfigChoice() : override_;
    if (file.empty()) return false;
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return false;
    }
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0) {
      face_ = nullptr;
      return false;
    }
    return true;
  }
  struct Fallback {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;
    int size = 0;
  };

  // The face that draws `code` at the current size: DejaVu Sans when it has
  // the character, else a fallback that has it, else DejaVu Sans's box.
  FT_Face faceFor(char32_t code) {
    if (FT_Get_Char_Index(face_, code) != 0) return face_;
    auto known = fallbackFor_.find(code);
    int which = known != fallbackFor_.end() ? known->second : findFallback(code);
    if (known == fallbackFor_.end()) fallbackFor_[code] = which;
    if (which < 0) return face_;
    Fallback& f = fallbacks_[size_t(which)];
    if (f.size != size_) {
      if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(size_)) != 0) return face_;
      f.size = size_;
    }
    return f.face;
  }

  // A face already open that has the character, or the one fontconfig picks
  // for it (opened once, kept for the rest of the run); -1 when none has it.
  int findFallback(char32_t code) {
    for (size_t i = 0; i < fallbacks_.size(); ++i)
      if (FT_Get_Char_Index(fallbacks_[i].face, code) != 0) return int(i);
    Fallback wanted;
    if (!fallbackChoice(code, wanted.file, wanted.index)) return -1;
    for (const Fallback& f : fallbacks_)
      if (f.file == wanted.file && f.index == wanted.index) return -1;  // open, and it lacks the character
    if (FT_New_Face(library_, wanted.file.c_str(), wanted.index, &wanted.face) != 0) return -1;
    fallbacks_.push_back(wanted);
    return FT_Get_Char_Index(wanted.face, code) != 0 ? int(fallbacks_.size() - 1) : -1;
  }

  // Fontconfig's best face for the character, given the family we asked for.
  bool fallbackChoice(char32_t code, std::string& file, int& index) {
    if (!fallbackConfig_) fallbackConfig_ = FcInitLoadConfigAndFonts();
    if (!fallbackConfig_) return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    if (!pattern) return false;
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(code));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(fallbackConfig_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(fallbackConfig_, pattern, &result);
    FcChar8* path = nullptr;
    FcCharSet* has = nullptr;
    bool found = match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path &&
                 FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                 FcCharSetHasChar(has, code);
    if (found) {
      file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
  }

  // A configuration of our own, released after the one look-up: the global
  // one is shared with the window toolkit and never freed.
  static std::string fontconfigChoice() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return "";
    std::string file;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"))) {
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcPattern* match = FcFontMatch(config, pattern, &result);
      FcChar8* path = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return file;
  }
  void drop() {
    glyphs_.clear();
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    size_ = 0;
    tried_ = false;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  const Glyph* ascii_[128] = {};  // into glyphs_, whose entries never move
  bool tried_ = false;
  int size_ = 0;
  std::string override_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  // Fallback faces live as long as the cache; loaded only when a character needs one.
  FcConfig* fallbackConfig_ = nullptr;
  std::vector<Fallback> fallbacks_;
  std::unordered_map<char32_t, int> fallbackFor_;  // index into fallbacks_, -1 for none
};

bool pixelByPixel = false;

// Never destroyed, so text drawn late in the program's exit still works.
FontCache& fonts() {
  static FontCache* cache = new FontCache;
  return *cache;
}

struct Line {
  size_t begin;
  size_t end;  // code points [begin, end)
  int width;
};

bool isBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

// UTF-16 to code points; control characters other than line ends are dropped.
void decode(LPCWSTR text, int length, std::vector<char32_t>& out) {
  out.clear();
  const size_t n = length < 0 ? std::char_traits<char16_t>::length(text) : size_t(length);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    } else if (c == U'\t') {
      c = U' ';
    }
    if (c < 0x20 && !isBreak(c)) continue;
    out.push_back(c);
  }
}

void layout(const std::vector<char32_t>& text, UINT format, int maxWidth, FontCache& font,
            std::vector<Line>& lines) {
  lines.clear();
  const bool single = format & DT_SINGLELINE;
  const bool wrap = !single && (format & DT_WORDBREAK);
  auto advance = [&](size_t i) { return isBreak(text[i]) ? 0 : font.cachedGlyph(text[i]).advance; };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    if (single) {
      end = text.size();
    } else {
      while (end < text.size() && !isBreak(text[end])) ++end;
    }
    // [start, end) is one paragraph; word breaking may cut it further.
    size_t from = start;
    do {
      int width = 0;
      size_t cut = end;
      size_t lastSpace = SIZE_MAX;
      for (size_t i = from; i < end; ++i) {
        const int w = advance(i);
        // A word wider than the rectangle is not cut: it stands alone, clipped.
        if (wrap && text[i] != U' ' && width + w > maxWidth && lastSpace != SIZE_MAX) {
          cut = lastSpace;
          break;
        }
        if (text[i] == U' ') lastSpace = i;
        width += w;
      }
      if (cut != end) {
        size_t trimmed = cut;
        while (trimmed > from && text[trimmed - 1] == U' ') --trimmed;
        int w = 0;
        for (size_t i = from; i < trimmed; ++i) w += advance(i);
        lines.push_back({from, trimmed, w});
        from = cut;
        while (from < end && text[from] == U' ') ++from;
        if (from == end) break;
      } else {
        lines.push_back({from, end, width});
        break;
      }
    } while (true);
    if (end >= text.size()) break;
    start = end + 1;
    if (text[end] == U'\r' && start < text.size() && text[start] == U'\n') ++start;
    if (start == text.size()) break;  // a final line end opens no new line
  }
}

void fillBox(BitmapObject* bmp, int left, int top, int right, int bottom, COLORREF colour) {
  for (int y = std::max(top, 0); y < bottom; ++y) {
    COLORREF* row = bmp->row(y);
    std::fill(row + left, row + right, colour);
  }
}

}  // namespace

void textUseFontFile(const std::string& path) { fonts().useFile(path); }

void textPixelByPixel(bool on) { pixelByPixel = on; }

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
  if (!dc || !text || !rect) return 0;
  if (dc->bitmap && dc->bitmap->tiles) return tiledDrawText(dc, text, length, rect, format);
  FontCache& font = fonts();
  const int pixelHeight = dc->font ? dc->font->pixelHeight : 11;
  if (!font.select(std::clamp(pixelHeight, 1, 512))) return 0;
  static thread_local std::vector<char32_t> codes;
  static thread_local std::vector<Line> lines;
  decode(text, length, codes);
  if (codes.empty()) return 0;
  const int64_t rectWidth = int64_t(rect->right) - rect->left;
  const int64_t rectHeight = int64_t(rect->bottom) - rect->top;
  layout(codes, format, int(std::clamp<int64_t>(rectWidth, 0, INT32_MAX)), font, lines);
  const Metrics metrics = font.metrics();
  const int64_t textHeight = int64_t(metrics.lineHeight) * int64_t(lines.size());

  int64_t y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rectHeight - metrics.lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - metrics.lineHeight;
  }
  const bool fromTop = !(format & DT_SINGLELINE) || !(format & (DT_VCENTER | DT_BOTTOM));
  const int result =
      int(std::min<int64_t>(fromTop ? textHeight : y + metrics.lineHeight - rect->top, INT32_MAX));

  BitmapObject* bmp = dc->bitmap;
  if (!bmp) return result;
  int64_t clipLeft = 0, clipTop = 0, clipRight = bmp->width, clipBottom = bmp->height;
  if (!(format & DT_NOCLIP)) {
    clipLeft = std::max<int64_t>(clipLeft, rect->left);
    clipTop = std::max<int64_t>(clipTop, rect->top);
    clipRight = std::min<int64_t>(clipRight, rect->right);
    clipBottom = std::min<int64_t>(clipBottom, rect->bottom);
  }
  if (clipLeft >= clipRight || clipTop >= clipBottom) return result;

  const COLORREF ink = dc->textColour & 0x00FFFFFF;
  for (const Line& line : lines) {
    int64_t x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (rectWidth - line.width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - line.width;
    if (dc->bkMode == OPAQUE) {
      const int64_t l = std::max(x, clipLeft), r = std::min(x + line.width, clipRight);
      const int64_t t = std::max(y, clipTop), b = std::min(y + metrics.lineHeight, clipBottom);
      if (l < r && t < b) fillBox(bmp, int(l), int(t), int(r), int(b), dc->bkColour & 0x00FFFFFF);
    }
    // The line's box, asked for ahead of the writes: its rows lie far apart
    // in memory, and misses wait on one another when the writes meet them
    // one by one.
    const int64_t boxLeft = std::max(x, clipLeft), boxRight = std::min(x + line.width, clipRight);
    const int64_t boxTop = std::max(y, clipTop), boxBottom = std::min(y + metrics.lineHeight, clipBottom);
    if (boxLeft < boxRight && boxBottom - boxTop <= 64 && boxRight - boxLeft <= 256)
      for (int64_t r = boxTop; r < boxBottom; ++r) {
        const COLORREF* row = bmp->row(int(r));
        for (int64_t c = boxLeft; c < boxRight; c += 16) __builtin_prefetch(row + c, 1);
        __builtin_prefetch(row + boxRight - 1, 1);
      }
    const int64_t baseline = y + metrics.ascent;
    for (size_t i = line.begin; i < line.end; ++i) {
      if (isBreak(codes[i])) continue;
      const Glyph& g = font.cachedGlyph(codes[i]);
      const int64_t gx = x + g.left;
      const int64_t gy = baseline - g.top;
      const int64_t rowFrom = std::max<int64_t>(0, clipTop - gy);
      const int64_t rowTo = std::min<int64_t>(g.rows, clipBottom - gy);
      const int64_t colFrom = std::max<int64_t>(0, clipLeft - gx);
      const int64_t colTo = std::min<int64_t>(g.width, clipRight - gx);
      if (colFrom < colTo && !g.bits.empty() && !pixelByPixel) {
        // A store per set bit of the row's word: a test per pixel would be
        // mispredicted at random.
        const int64_t kept = colTo - colFrom;
        const uint64_t keep = (kept == 64 ? ~uint64_t(0) : (uint64_t(1) << kept) - 1) << colFrom;
        for (int64_t r = rowFrom; r < rowTo; ++r) {
          COLORREF* dst = bmp->row(int(gy + r)) + gx;
          for (uint64_t set = g.bits[size_t(r)] & keep; set != 0; set &= set - 1)
            dst[__builtin_ctzll(set)] = ink;
        }
        x += g.advance;
        continue;
      }
      for (int64_t r = rowFrom; r < rowTo; ++r) {
        const uint8_t* src = g.ink.data() + r * g.width;
        COLORREF* dst = bmp->row(int(gy + r)) + gx;
        for (int64_t c = colFrom; c < colTo; ++c)
          if (src[c]) dst[c] = ink;
      }
      x += g.advance;
    }
    y += metrics.lineHeight;
  }
  return result;
}
