#include "storage/streams.h"
