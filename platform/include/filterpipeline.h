// The XPS print filter pipeline interfaces.
#pragma once
#include "objbase.h"
#include "platform/pipeline/filterpipeline.h"
