// Fonts and text over SDL_ttf. Faces are found by family name among the font
// files the game added, else among the system's fonts. Glyphs are
// rendered without antialiasing, with a black outline under them, into our own
// ARGB images that are cached per (font, colour, text).
#include <strings.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/handle_table.h"
#include "platform/internal.h"
#include "platform/system_fonts.h"

namespace platform::detail {
namespace {

// One usable font file. The path is kept because createFont opens the file afresh for every font
// made from it.
struct AddedFile {
    std::string path;
    std::string family;
};

// Owns its two TTF handles but has no destructor, so closeFont has to run before the last
// reference goes. The outline stays null when no outline was asked for.
struct Font {
    TTF_Font* glyphs = nullptr;
    TTF_Font* outline = nullptr;  // same file and size, stroked
    int outlineWidth = 0;
};

using CacheKey = std::tuple<int, uint32_t, std::string>;

// When a new string finds 256 images stored, textImage empties the whole cache and then stores the
// new one.
constexpr size_t cacheLimit = 256;

std::vector<AddedFile> addedFiles;
HandleTable<Font> fonts;
std::map<CacheKey, SharedImage> textCache;
bool ttfReady = false;

// Nulls both pointers after closing, so a second call on the same font does nothing.
void closeFont(Font& font) {
    if (font.glyphs != nullptr) TTF_CloseFont(font.glyphs);
    if (font.outline != nullptr) TTF_CloseFont(font.outline);
    font.glyphs = nullptr;
    font.outline = nullptr;
}

// Called by textStart, addFontFile and createFont alike, so a failed start is tried again at the
// next use. TTF_Init runs only while the library is down, which lets the single TTF_Quit in
// textShutdown balance it.
bool ensureTtf() {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        setError(TTF_GetError());
        return false;
    }
    ttfReady = true;
    return true;
}

// Copies an 8-bit solid rendering into `image` at (ox, oy): every inked
// pixel becomes `argb`, the rest is left alone.
void stamp(Image& image, const SDL_Surface* solid, int ox, int oy, uint32_t argb) {
    // Rows are found through the surface's pitch, which may exceed its width. Pixels landing
    // outside the image are skipped, so no offset can write out of bounds.
    for (int y = 0; y < solid->h; ++y) {
        const int ty = y + oy;
        if (ty < 0 || ty >= image.height) continue;
        const auto* row =
            static_cast<const uint8_t*>(solid->pixels) + static_cast<size_t>(y) * static_cast<size_t>(solid->pitch);
        for (int x = 0; x < solid->w; ++x) {
            const int tx = x + ox;
            if (row[x] != 0 && tx >= 0 && tx < image.width)
                image.pixels[static_cast<size_t>(ty) * static_cast<size_t>(image.width) + static_cast<size_t>(tx)] =
                    argb;
        }
    }
}

// Renders the text with its outline; the image's top-left is at the glyph
// origin minus the outline width.
bool renderText(const Font& font, const char* text, uint32_t colour, Image* out) {
    const SDL_Color ink{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour),
                        255};
    // The surface holds palette indices, with 0 for the background. stamp looks only at zero or
    // not, and the final colour comes from its argb argument.
    SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font.glyphs, text, ink);
    if (glyphs == nullptr) return false;
    SDL_Surface* outline = nullptr;
    if (font.outline != nullptr) outline = TTF_RenderUTF8_Solid(font.outline, text, SDL_Color{0, 0, 0, 255});
    const int w = font.outlineWidth;
    // The stroked rendering can be larger than the plain one plus its margins, so the larger size
    // is taken on each axis. Plain glyphs 50 wide with an outline of 2 need at least 54. If the
    // stroked rendering fails, the text is still drawn, without its border.
    out->width = outline != nullptr ? std::max(outline->w, glyphs->w + 2 * w) : glyphs->w + 2 * w;
    out->height = outline != nullptr ? std::max(outline->h, glyphs->h + 2 * w) : glyphs->h + 2 * w;
    out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    if (outline != nullptr) {
        // The outline goes first because it also covers the glyph area; the glyphs then overwrite
        // its middle, shifted by the outline width on both axes.
        stamp(*out, outline, 0, 0, 0xFF000000u);
        SDL_FreeSurface(outline);
    }
    stamp(*out, glyphs, w, w, 0xFF000000u | (colour & 0xFFFFFF));
    SDL_FreeSurface(glyphs);
    return true;
}

// The handle is part of each cache key, so one font may own many entries, one per colour and text.
void forgetCachedFont(int handle) {
    for (auto it = textCache.begin(); it != textCache.end();) {
        if (std::get<0>(it->first) == handle)
            it = textCache.erase(it);
        else
            ++it;
    }
}

}  // namespace

bool textStart() {
    addedFiles.clear();
    fonts.clear();
    textCache.clear();
    return ensureTtf();
}

// Fonts are closed before TTF_Quit, since TTF_CloseFont needs the library still running.
void textShutdown() {
    textCache.clear();
    fonts.forEach([](Font& font, int) { closeFont(font); });
    fonts.clear();
    addedFiles.clear();
    if (ttfReady && TTF_WasInit() != 0) TTF_Quit();
    ttfReady = false;
    releaseSystemFonts();
}

}  // namespace platform::detail

namespace platform {

using namespace detail;

// The font is opened only to learn its family name, so the size of 16 has no bearing on later
// fonts. The name belongs to the probe and is copied into the list before the probe closes.
bool addFontFile(const char* path) {
    if (!decodable(path) || !ensureTtf()) return false;
    TTF_Font* probe = TTF_OpenFont(path, 16);
    if (probe == nullptr) {
        setError(TTF_GetError());
        return false;
    }
    const char* family = TTF_FontFaceFamilyName(probe);
    const bool usable = family != nullptr && family[0] != '\0';
    if (usable)
        addedFiles.push_back({path, family});
    else
        setError("font file has no family name");
    TTF_CloseFont(probe);
    return usable;
}

// Takes out one entry, the oldest with exactly this path; a file added twice stays available once.
// Fonts already created are not touched.
bool removeFontFile(const char* path) {
    if (path == nullptr) return false;
    for (auto it = addedFiles.begin(); it != addedFiles.end(); ++it) {
        if (it->path == path) {
            addedFiles.erase(it);
            return true;
        }
    }
    return false;
}

// Returns a handle, or -1 on failure. Added files are compared without regard to case and use face
// index 0; the system is asked only when none of them matches.
int createFont(const char* face, int size, int /*thickness*/, int outlineWidth) {
    if (!ensureTtf() || size <= 0) return -1;
    const char* name = face != nullptr ? face : "";
    std::string file;
    int index = 0;
    bool found = false;
    // The most recently added file of that family wins.
    for (auto it = addedFiles.rbegin(); it != addedFiles.rend(); ++it) {
        if (strcasecmp(it->family.c_str(), name) == 0) {
            file = it->path;
            found = true;
            break;
        }
    }
    if (!found && !systemFontMatch(name, &file, &index)) return -1;

    auto font = std::make_shared<Font>();
    font->glyphs = TTF_OpenFontIndex(file.c_str(), size, index);
    if (font->glyphs == nullptr) {
        setError(TTF_GetError());
        return -1;
    }
    TTF_SetFontHinting(font->glyphs, TTF_HINTING_MONO);
    font->outlineWidth = outlineWidth > 0 ? outlineWidth : 0;
    if (font->outlineWidth > 0) {
        // The stroke is a setting of the whole TTF_Font, so the file is opened a second time to
        // keep plain and stroked glyphs apart.
        font->outline = TTF_OpenFontIndex(file.c_str(), size, index);
        if (font->outline == nullptr) {
            setError(TTF_GetError());
            closeFont(*font);
            return -1;
        }
        TTF_SetFontHinting(font->outline, TTF_HINTING_MONO);
        TTF_SetFontOutline(font->outline, font->outlineWidth);
    }
    return fonts.add(std::move(font));
}

// The inset is written only on success and tells the caller how far the glyph origin lies inside
// the image. The result shares ownership, so an image in use survives the cache being emptied.
SharedImage textImage(const char* text, uint32_t colour, int font, int* inset) {
    const Font* f = fonts.find(font);
    if (f == nullptr || text == nullptr || text[0] == '\0') return nullptr;
    // Drops the top byte so that colours differing only there share one cache entry.
    colour &= 0xFFFFFF;
    CacheKey key{font, colour, text};
    auto it = textCache.find(key);
    if (it == textCache.end()) {
        auto image = std::make_shared<Image>();
        if (!renderText(*f, text, colour, image.get())) return nullptr;
        // Bounded: a game shows a handful of strings, so starting over is rare.
        if (textCache.size() >= cacheLimit) textCache.clear();
        it = textCache.emplace(std::move(key), std::move(image)).first;
    }
    *inset = f->outlineWidth;
    return it->second;
}

// Measures without rendering and adds the outline margin on both sides: 50 wide with an outline of
// 2 gives 54.
int textWidth(const char* text, int font) {
    const Font* f = fonts.find(font);
    if (f == nullptr || text == nullptr || text[0] == '\0') return 0;
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(f->glyphs, text, &w, &h) != 0) return 0;
    return w + 2 * f->outlineWidth;
}

void releaseFont(int font) {
    Font* f = fonts.find(font);
    if (f == nullptr) return;
    // Cached images go with the font; otherwise a later font given the same handle would be served
    // the old font's pictures.
    forgetCachedFont(font);
    closeFont(*f);
    fonts.release(font);
}

}  // namespace platform
