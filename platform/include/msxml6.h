// The XML parser services: SAX reader and DOM document classes and interfaces.
#pragma once
#include "objbase.h"
#include "platform/xml/msxml.h"
