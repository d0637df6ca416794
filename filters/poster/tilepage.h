// The tile pages that replace a poster page, created under names of their own.
#pragma once

#include <atomic>

#include <filterpipeline.h>

// Asks the writer for a new empty fixed page and its write stream, named
// "/custom_page_<ticks>_<n>.xaml" after the tick count in milliseconds and the next value n of
// `counter`. A name that a part of the job already has takes the next counter value, as often as
// needed: the job's names are finite, the counter's values all differ.
HRESULT NewTilePage(IXpsDocumentConsumer* writer, std::atomic<LONG>& counter, IFixedPage** tile, IPrintWriteStream** stream);
