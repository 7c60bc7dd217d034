// WebView2.h includes <EventToken.h>, which mingw-w64 ships in lower case; file names are
// case-sensitive on the build machine.
#include <eventtoken.h>
