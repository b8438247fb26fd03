// Stands in for the <features.h> musl's maths tables include; nothing in it is needed here.
#pragma once
