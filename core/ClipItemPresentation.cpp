#include "ClipItem.h"
