#include "storage/compress.h"
