// The new part of a blank pad page, created under a name of its own.
#pragma once

#include <filterpipeline.h>

// Asks the writer for a new empty fixed page and its write stream, named
// "/Pad_page_<ticks>_<n>.xaml" after the tick count in milliseconds and the next value n of
// `counter`. A name that the job has already (or whose relationships part's name it has) takes
// the next counter value, as often as needed: the job's names are finite, the counter's values all
// differ. Each name asked for is traced under `traceName`.
HRESULT NewPadPagePart(IXpsDocumentConsumer* writer, LONG& counter, const WCHAR* traceName, IFixedPage** page, IPrintWriteStream** stream);
