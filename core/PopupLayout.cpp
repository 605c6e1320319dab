#include "PopupLayout.h"
