// The software compositor: every draw lands in one 800x600 frame buffer of
// 0x00RRGGBB with exact integer arithmetic, so a frame is the same bytes on
// every machine and in headless runs.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compose/internal.h"
#include "compose/testing.h"

namespace compose::detail {
namespace {

std::array<uint32_t, screenWidth * screenHeight> frameBuf{};
uint32_t* target = frameBuf.data();  // a test may draw elsewhere

// The state the game set, and the one the tables below were built for: each
// draw builds them for its own state when it is painted.
BlendMode blendMode = BlendMode::None;
int blendStrength = 255;
int brightR = 255, brightG = 255, brightB = 255;
DrawState built;

// modulated[c][s] = s * m_c / 255 for the current modulation (channel order
// r, g, b), and the same values already shifted into place; alphaScale[a] =
// a * strength / 255 (identity at strength 255).
std::array<std::array<uint8_t, 256>, 3> modulated{};
std::array<std::array<uint32_t, 256>, 3> modulatedPacked{};
std::array<uint8_t, 256> alphaScale{};

int clampByte(int v) { return std::clamp(v, 0, 255); }

void buildModulation(int r, int g, int b) {
    const int m[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 256; ++s) {
            modulated[c][s] = static_cast<uint8_t>(s * m[c] / 255);
            modulatedPacked[c][s] = static_cast<uint32_t>(modulated[c][s]) << (16 - 8 * c);
        }
}

void buildAlphaScale(int strength) {
    for (int a = 0; a < 256; ++a) alphaScale[a] = static_cast<uint8_t>(a * strength / 255);
}

// Builds the tables for `state` unless they already are.
void apply(const DrawState& state) {
    if (state.strength != built.strength) buildAlphaScale(state.strength);
    if (state.r != built.r || state.g != built.g || state.b != built.b) buildModulation(state.r, state.g, state.b);
    built = state;
}

// The state the game set, as a draw of an image or a box carries it.
DrawState currentState(bool image) {
    DrawState state;
    state.mode = blendMode;
    state.strength = static_cast<uint8_t>(blendMode == BlendMode::Subtract ? blendStrength : 255);
    if (image) {
        state.r = static_cast<uint8_t>(brightR);
        state.g = static_cast<uint8_t>(brightG);
        state.b = static_cast<uint8_t>(brightB);
    }
    return state;
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

inline uint32_t modulatedPixel(uint32_t src) {
    return modulatedPacked[0][(src >> 16) & 0xFF] | modulatedPacked[1][(src >> 8) & 0xFF] |
           modulatedPacked[2][src & 0xFF];
}

// Per-byte max(0, d - t).
inline uint32_t subtractSaturated(uint32_t dst, uint32_t t) {
#if defined(__SSE2__)
    const __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_subs_epu8(d, _mm_cvtsi32_si128(static_cast<int>(t)))));
#else
    const uint32_t dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    const uint32_t tr = (t >> 16) & 0xFF, tg = (t >> 8) & 0xFF, tb = t & 0xFF;
    return pack(dr > tr ? dr - tr : 0, dg > tg ? dg - tg : 0, db > tb ? db - tb : 0);
#endif
}

// Subtractive: each channel loses (s*m/255)*a/255, clamped at 0.
inline uint32_t subtractPixel(uint32_t dst, uint32_t src, uint32_t a) {
    if (a == 255) return subtractSaturated(dst, modulatedPixel(src));
    uint32_t tr = modulated[0][(src >> 16) & 0xFF];
    uint32_t tg = modulated[1][(src >> 8) & 0xFF];
    uint32_t tb = modulated[2][src & 0xFF];
    tr = tr * a / 255;
    tg = tg * a / 255;
    tb = tb * a / 255;
    return subtractSaturated(dst, pack(tr, tg, tb));
}

// Normal: opaque pixels replace, partial ones mix (s*m/255)*a/255 + d*(255-a)/255.
inline uint32_t normalPixel(uint32_t dst, uint32_t src, uint32_t a) {
    if (a == 255) return modulatedPixel(src);
    const uint32_t sr = modulated[0][(src >> 16) & 0xFF];
    const uint32_t sg = modulated[1][(src >> 8) & 0xFF];
    const uint32_t sb = modulated[2][src & 0xFF];
    const uint32_t k = 255 - a;
    const uint32_t dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
    return pack(sr * a / 255 + dr * k / 255, sg * a / 255 + dg * k / 255, sb * a / 255 + db * k / 255);
}

template <bool Subtract, bool Transparent, bool Mirrored>
void blitRows(const Image& image, int x, int y, int x0, int x1, int y0, int y1) {
    const uint32_t solid = alphaScale[255];
    if (!Transparent && solid == 0) return;
    for (int dy = y0; dy < y1; ++dy) {
        const uint32_t* srcRow = image.pixels.data() + static_cast<size_t>(dy - y) * image.width;
        uint32_t* dstRow = target + static_cast<size_t>(dy) * screenWidth;
        for (int dx = x0; dx < x1; ++dx) {
            const int sx = Mirrored ? image.width - 1 - (dx - x) : dx - x;
            const uint32_t src = srcRow[sx];
            uint32_t a = solid;
            if constexpr (Transparent) {
                a = alphaScale[src >> 24];
                if (a == 0) continue;
            }
            if constexpr (Subtract)
                dstRow[dx] = subtractPixel(dstRow[dx], src, a);
            else
                dstRow[dx] = normalPixel(dstRow[dx], src, a);
        }
    }
}

template <bool Subtract>
void blitMode(const Image& image, int x, int y, bool transparent, bool mirrored, int x0, int x1, int y0, int y1) {
    if (transparent) {
        if (mirrored)
            blitRows<Subtract, true, true>(image, x, y, x0, x1, y0, y1);
        else
            blitRows<Subtract, true, false>(image, x, y, x0, x1, y0, y1);
    } else {
        if (mirrored)
            blitRows<Subtract, false, true>(image, x, y, x0, x1, y0, y1);
        else
            blitRows<Subtract, false, false>(image, x, y, x0, x1, y0, y1);
    }
}

void paintImage(const Draw& draw, const Rect& clip) {
    const Image& image = *draw.image;
    const Rect r = intersection(draw.area, clip);
    if (r.empty()) return;
    apply(draw.state);
    const int x0 = r.x, x1 = r.x + r.w, y0 = r.y, y1 = r.y + r.h;
    if (draw.state.mode == BlendMode::Subtract)
        blitMode<true>(image, draw.x, draw.y, draw.transparent, draw.mirrored, x0, x1, y0, y1);
    else
        blitMode<false>(image, draw.x, draw.y, draw.transparent, draw.mirrored, x0, x1, y0, y1);
}

// A box fills with its colour; under subtractive blending it takes its colour
// (scaled by the strength) away from the screen instead.
void paintBox(const Draw& draw, const Rect& clip) {
    const Rect r = intersection(draw.area, clip);
    if (r.empty()) return;
    const uint32_t colour = draw.colour;
    const int cx0 = r.x, cx1 = r.x + r.w, cy0 = r.y, cy1 = r.y + r.h;
    uint32_t* first = target + static_cast<size_t>(cy0) * screenWidth;
    if (draw.state.mode == BlendMode::None) {
        // Fill one row, then copy it: memcpy is several times faster than a
        // store loop over the whole frame.
        const size_t width = static_cast<size_t>(cx1 - cx0);
        std::fill(first + cx0, first + cx1, colour);
        if (width == screenWidth) {
            const size_t total = width * static_cast<size_t>(cy1 - cy0);
            for (size_t done = width; done < total;) {
                const size_t n = std::min(done, total - done);
                std::memcpy(first + done, first, n * sizeof(uint32_t));
                done += n;
            }
        } else {
            for (int yy = cy0 + 1; yy < cy1; ++yy)
                std::memcpy(target + static_cast<size_t>(yy) * screenWidth + cx0, first + cx0,
                            width * sizeof(uint32_t));
        }
        return;
    }
    const uint32_t s = draw.state.strength;
    const uint32_t t =
        pack(((colour >> 16) & 0xFF) * s / 255, ((colour >> 8) & 0xFF) * s / 255, (colour & 0xFF) * s / 255);
    for (int yy = cy0; yy < cy1; ++yy) {
        uint32_t* row = target + static_cast<size_t>(yy) * screenWidth;
        for (int xx = cx0; xx < cx1; ++xx) row[xx] = subtractSaturated(row[xx], t);
    }
}

// Drawn now, or kept for composeFrame while a frame is recorded.
void submit(Draw&& draw) {
    if (recordingFrame()) {
        record(std::move(draw));
        return;
    }
    paint(draw, wholeScreen);
    if (drawingIntoFrame()) {
        touch(draw.area);
        drawnOutsideFrames();
    }
}

}  // namespace

Rect intersection(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void resetDrawState() {
    frameBuf.fill(0);
    target = frameBuf.data();
    blendMode = BlendMode::None;
    blendStrength = 255;
    brightR = brightG = brightB = 255;
    built = DrawState{};
    buildModulation(255, 255, 255);
    buildAlphaScale(255);
    touchNothing();
}

void paint(const Draw& draw, const Rect& clip) {
    if (draw.image)
        paintImage(draw, clip);
    else
        paintBox(draw, clip);
}

bool drawingIntoFrame() { return target == frameBuf.data(); }

void drawPicture(const SharedImage& image, int x, int y, bool transparent, bool mirrored) {
    if (!image || image->width <= 0 || image->height <= 0) return;
    // Clip in 64 bits so far-off coordinates cannot overflow.
    const int x0 = static_cast<int>(std::max<int64_t>(x, 0));
    const int y0 = static_cast<int>(std::max<int64_t>(y, 0));
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + image->width, screenWidth));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + image->height, screenHeight));
    if (x0 >= x1 || y0 >= y1) return;
    Draw draw;
    draw.image = image;
    draw.area = Rect{x0, y0, x1 - x0, y1 - y0};
    draw.x = x;
    draw.y = y;
    draw.state = currentState(true);
    draw.transparent = transparent;
    draw.mirrored = mirrored;
    submit(std::move(draw));
}

}  // namespace compose::detail

namespace compose {

using namespace detail;

const uint32_t* frameBuffer() {
    keepUp();
    return frameBuf.data();
}

// Strength scales the source's opacity in subtractive mode; plain drawing
// ignores it.
void setBlendMode(BlendMode mode, int strength) {
    keepUp();
    blendMode = mode;
    blendStrength = clampByte(strength);
}

void setDrawBright(int r, int g, int b) {
    keepUp();
    brightR = clampByte(r);
    brightG = clampByte(g);
    brightB = clampByte(b);
}

// Modulation applies to images and text only.
void drawBox(int x1, int y1, int x2, int y2, uint32_t colour) {
    keepUp();
    const int cx0 = std::max(x1, 0), cy0 = std::max(y1, 0);
    const int cx1 = std::min(x2, screenWidth), cy1 = std::min(y2, screenHeight);
    if (cx0 >= cx1 || cy0 >= cy1) return;
    Draw draw;
    draw.area = Rect{cx0, cy0, cx1 - cx0, cy1 - cy0};
    draw.colour = colour & 0xFFFFFF;
    draw.state = currentState(false);
    submit(std::move(draw));
}

void drawImage(int x, int y, int handle, bool transparent) {
    keepUp();
    drawPicture(platform::image(handle), x, y, transparent, false);
}

void drawImageMirrored(int x, int y, int handle, bool transparent) {
    keepUp();
    drawPicture(platform::image(handle), x, y, transparent, true);
}

void drawText(int x, int y, const char* text, uint32_t colour, int font) {
    keepUp();
    int inset = 0;
    const SharedImage image = platform::textImage(text, colour, font, &inset);
    drawPicture(image, x - inset, y - inset, true, false);
}

void drawFormattedText(int x, int y, uint32_t colour, int font, const char* format, ...) {
    if (format == nullptr) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    drawText(x, y, buffer, colour, font);
}

}  // namespace compose

namespace compose::testing {

void drawInto(uint32_t* pixels) {
    detail::keepUp();
    detail::target = pixels != nullptr ? pixels : detail::frameBuf.data();
}

}  // namespace compose::testing
