// The archive host functions the application calls (docs/manager.md). Paths are DOS paths; the
// archive is read through the emulated DOS.
//   ARC_LIST(path)               the members in stored order: an array of arrays {name, size,
//                                packed size (-1 where the format does not keep it per member),
//                                "YYYYMMDD", "HH:MM:SS", method, folder (logical)}; NIL when
//                                the archive cannot be read
//   ARC_READ(path, name [, max]) the bytes of the first file member whose last name is `name`
//                                (ASCII case not regarded), at most max (default and at most
//                                65535) bytes; NIL when there is none, it cannot be unpacked
//                                (ARC_ERROR says why), or the archive cannot be read. `name` may be
//                                an array of names in order of preference: the member of the
//                                earliest name the archive has, read in one pass
//   ARC_TEST(path)               .T. when every file member reads whole and passes its check
//                                (CRC); .F. otherwise, ARC_ERROR saying why
//   FILE_CRC(path)               the CRC-32 of the file's bytes (numeric), NIL when it cannot
//                                be read
//   ARC_ZIP(path, zip [, extra]) the archive repacked as a ZIP at the DOS path `zip` (its
//                                members' names, bytes and stamps; the file `extra` added as
//                                a member): the count of members, NIL when it cannot be done
//   ARC_ERROR()                  why the last ARC_LIST, ARC_READ, ARC_TEST or FILE_CRC failed
//                                (one line); "" after one that could read its file
//   HOST_SIZE(path)              the host's size of a file (numeric), for the sizes of 4 GiB
//                                and more that DOS cannot give; NIL when the host cannot say
#pragma once

#include "host/host.hpp"

namespace doslayer::archives {

void register_archive_functions(host::Host& host);

}  // namespace doslayer::archives
