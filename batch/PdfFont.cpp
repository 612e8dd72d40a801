/*
 * Finds font files through fontconfig and picks, for each character, a face able to draw it. A
 * font starts from bytes or a family name, which become a PdfFontFace held in an Impl; when
 * neither works the handle stays empty. Copies of a handle share that Impl, so a fallback face
 * found through one copy serves the others. getFaceFor() fills this shared cache from a const
 * method without a lock, so calls must not overlap.
 */
#include "PdfFont.h"

#include "PdfFontFace.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <optional>
#include <tuple>
#include <utility>

// Outside the anonymous namespace because PdfFont::Impl keys its cache with it.
namespace PdfFontFiles
{
/** A face fontconfig names: its file and its index in that file. */
struct FaceFile
{
    juce::String path;
    int index = 0;

    // Comparing the index after the path keeps two faces of one collection file apart as map keys.
    bool operator< (const FaceFile& other) const
    {
        return std::tie (path, index) < std::tie (other.path, other.index);
    }
};
} // namespace PdfFontFiles

namespace
{
using PdfFontFiles::FaceFile;

std::optional<FaceFile> faceFileOf (FcPattern* font)
{
    FcChar8* file = nullptr;
    int index = 0;
    // The string belongs to the pattern, so it is copied into the result before the caller
    // destroys the pattern.
    if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    // A pattern without an index leaves the 0 set above, the first face in the file.
    FcPatternGetInteger (font, FC_INDEX, 0, &index);
    return FaceFile { juce::String::fromUTF8 (reinterpret_cast<const char*> (file)), index };
}

/** Completes a request as fontconfig's own matching does, asking for outline faces only
    (bitmap faces cannot be embedded at any size). */
void prepareRequest (FcPattern* request)
{
    FcPatternAddBool (request, FC_SCALABLE, FcTrue);
    FcPatternAddBool (request, FC_OUTLINE, FcTrue);
    // The configuration's rules have to run before the defaults fill in what is still unset;
    // fontconfig expects both before matching.
    FcConfigSubstitute (nullptr, request, FcMatchPattern);
    FcDefaultSubstitute (request);
}

std::optional<FaceFile> matchFamily (const juce::String& family)
{
    auto* request = FcPatternCreate();
    FcPatternAddString (request, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    prepareRequest (request);
    FcResult result = FcResultNoMatch;
    // Gives the closest face rather than an exact one, so an unknown family name can still yield
    // some other family's face.
    auto* match = FcFontMatch (nullptr, request, &result);
    FcPatternDestroy (request);
    if (match == nullptr)
        return std::nullopt;
    auto file = faceFileOf (match);
    FcPatternDestroy (match);
    return file;
}

/** The best face, by fontconfig's ordering, that really has a glyph for the character. */
std::optional<FaceFile> matchCharacter (juce::juce_wchar character, int weight, bool italic)
{
    auto* request = FcPatternCreate();
    auto* wanted = FcCharSetCreate();
    FcCharSetAddChar (wanted, static_cast<FcChar32> (character));
    FcPatternAddCharSet (request, FC_CHARSET, wanted);
    // The request holds its own reference to the set, so ours can go now.
    FcCharSetDestroy (wanted);
    // Converts between the two weight scales: OpenType 400 becomes fontconfig's 80, and 700
    // becomes 200.
    FcPatternAddInteger (request, FC_WEIGHT, FcWeightFromOpenType (weight));
    FcPatternAddInteger (request, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    prepareRequest (request);

    FcResult result = FcResultNoMatch;
    // Asks for the untrimmed list. The wanted character only influences the order, so a face near
    // the front may still lack it; the loop below checks each one.
    auto* candidates = FcFontSort (nullptr, request, FcFalse, nullptr, &result);
    FcPatternDestroy (request);
    if (candidates == nullptr)
        return std::nullopt;

    std::optional<FaceFile> found;
    // Ends at the first usable face; a candidate that names no file leaves the result empty and
    // the search goes on.
    for (int i = 0; i < candidates->nfont && ! found; ++i)
    {
        FcCharSet* covered = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetCharSet (candidates->fonts[i], FC_CHARSET, 0, &covered) == FcResultMatch
            && FcCharSetHasChar (covered, static_cast<FcChar32> (character))
            && FcPatternGetBool (candidates->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable)
            found = faceFileOf (candidates->fonts[i]);
    }
    FcFontSetDestroy (candidates);
    return found;
}
} // namespace

struct PdfFont::Impl
{
    // Never null once a font has been made: both factories set it before handing out the handle,
    // and the getters rely on that.
    std::shared_ptr<PdfFontFace> face;
    bool isFallback = false;

    // Fallback faces, made once per face file and looked up once per character; a null
    // entry remembers that nothing covers the character.
    std::map<FaceFile, std::shared_ptr<PdfFontFace>> fallbackFaces;
    std::map<juce::juce_wchar, std::shared_ptr<PdfFontFace>> faceForCharacter;
};

PdfFont::PdfFont (std::shared_ptr<Impl> implToUse) : impl (std::move (implToUse)) {}

PdfFont PdfFont::fromMemory (const void* data, size_t numBytes, double pointSize)
{
    if (data != nullptr && numBytes > 0)
    {
        // A shared copy, so the face can go on reading the bytes after the caller's buffer is
        // gone.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>> (static_cast<const std::uint8_t*> (data),
                                                                        static_cast<const std::uint8_t*> (data) + numBytes);
        if (auto face = PdfFontFace::fromMemory (std::move (bytes), pointSize))
        {
            auto impl = std::make_shared<Impl>();
            impl->face = std::move (face);
            return PdfFont (std::move (impl));
        }
    }

    auto fallback = fromFamily (fallbackFamily, pointSize);
    // fromFamily() makes a new Impl on each call, so the flag cannot show up on another font.
    if (fallback.impl != nullptr)
        fallback.impl->isFallback = true;
    return fallback;
}

// Returns an invalid font both when nothing matches and when the matched file does not make a
// usable face.
PdfFont PdfFont::fromFamily (const juce::String& family, double pointSize)
{
    const auto file = matchFamily (family);
    if (! file)
        return {};
    auto face = PdfFontFace::fromFile (file->path, file->index, pointSize);
    if (face == nullptr)
        return {};
    auto impl = std::make_shared<Impl>();
    impl->face = std::move (face);
    return PdfFont (std::move (impl));
}

bool PdfFont::isFallback() const noexcept { return impl != nullptr && impl->isFallback; }
double PdfFont::getPointSize() const noexcept { return impl != nullptr ? impl->face->getPointSize() : 0.0; }
double PdfFont::getAscent() const noexcept { return impl != nullptr ? impl->face->getAscent() : 0.0; }
double PdfFont::getDescent() const noexcept { return impl != nullptr ? impl->face->getDescent() : 0.0; }
double PdfFont::getLeading() const noexcept { return impl != nullptr ? impl->face->getLeading() : 0.0; }
juce::String PdfFont::getPostScriptName() const { return impl != nullptr ? impl->face->getPostScriptName() : juce::String(); }
std::shared_ptr<PdfFontFace> PdfFont::getFace() const { return impl != nullptr ? impl->face : nullptr; }

std::shared_ptr<PdfFontFace> PdfFont::getFaceFor (juce::juce_wchar character) const
{
    if (impl == nullptr)
        return nullptr;
    // The main face wins whenever it can draw the character, so ordinary text never reaches
    // fontconfig here.
    if (impl->face->hasGlyph (character))
        return impl->face;

    auto known = impl->faceForCharacter.find (character);
    if (known == impl->faceForCharacter.end())
    {
        std::shared_ptr<PdfFontFace> fallback;
        if (const auto file = matchCharacter (character, impl->face->getWeight(), impl->face->isItalic()))
        {
            // Many characters can lead to one file; they share its face. A new entry starts out
            // null and is filled just below.
            auto& cached = impl->fallbackFaces[*file];
            if (cached == nullptr)
                cached = PdfFontFace::fromFile (file->path, file->index, impl->face->getPointSize());
            // The face itself is asked again, as its own character map decides what gets drawn,
            // not fontconfig's record of it.
            if (cached != nullptr && cached->hasGlyph (character))
                fallback = cached;
        }
        // A miss is stored as null too, so the next request for this character skips the costly
        // search and goes straight to the main face.
        known = impl->faceForCharacter.emplace (character, std::move (fallback)).first;
    }
    return known->second != nullptr ? known->second : impl->face;
}
