#include "ClipboardImage.h"
