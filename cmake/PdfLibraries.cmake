# The system libraries behind the batch report's PDF layer: cairo writes the document,
# FreeType loads the faces, HarfBuzz measures and shapes the text, fontconfig finds
# fallback faces. Only the batch library links them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILLFEN_PDF_LIBS REQUIRED IMPORTED_TARGET
    cairo cairo-pdf cairo-ft cairo-png freetype2 fontconfig harfbuzz)
