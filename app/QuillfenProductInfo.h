#pragma once

#include "app/KestovarAbout.h"
#include "app/KestovarProductInfo.h"

/** Quillfen's own product information. Each function builds a fresh value per call. */
namespace QuillfenProductInfo
{

/** The running version, major.minor.patch ("1.1.1"). The application, the update
    configuration and the about card all read it from here. */
juce::String version();

/** Name "Quillfen", tagline "MASTERING ANALYZER", no separate display title. */
KestovarProductInfo::Product product();

/** The about card's content: the product, the running version, no update, the year, and
    the title (the display title, or else the upper-case name followed by "."). */
KestovarAbout::Content aboutContent();

} // namespace QuillfenProductInfo
