// The fixture of the location step's and the menus' tests: a street and a data file of pages.
#pragma once
#include <string>
#include "tests/unit/street_fixture.h"

namespace street_test {

class Location : public StreetFixture {
protected:
    // A data file whose sections 2 to 7 hold pages; section 8 is missing.
    static void write_data_file()
    {
        std::string dat = "%1\r\nnames\r\n\r\nAnna\r\nBeth\r\n%%\r\n";
        dat += "%2\r\n\r\n\r\nDocumentation line\r\n%%\r\n";
        dat += "%3\r\n\r\n\r\nBig Mo's information\r\n%%\r\n";
        dat += "%4\r\nskipped\r\nskipped\r\nEnreekay's information\r\n%%\r\n";
        dat += "%5\r\n\r\n\r\n";
        for (int i = 1; i <= 45; ++i)
            dat += "L" + std::to_string(100 + i).substr(1) + "\r\n";
        dat += "%% end of the long page\r\nnot shown\r\n";
        dat += "%6\r\n\r\n\r\nBig Mo talks\r\nand talks\r\n%%\r\n";
        // The last page has no end line; a DOS end-of-file byte closes the file.
        dat += "%7\r\n\r\n\r\nEnreekay talks\r\n\x1a";
        write_file("ZNTV2.DAT", dat);
    }
};

}  // namespace street_test
