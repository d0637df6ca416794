// The launcher's entry: the toolkit's standard application start.
#include "quenlo.h"

wxIMPLEMENT_APP(Quenlo);
