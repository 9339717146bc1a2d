#!/usr/bin/env python3
"""Writes the small GTFS static ZIP files the tests read, with Python's own zipfile module (an
archive writer independent of the reader under test). Run from this folder; the output is committed.

  folder.zip   the three tables inside a folder "feed/" (with its directory entry), routes.txt
               starting with a byte-order mark and using CR LF line ends, deflated
  root.zip     the same tables at the root, stored, plain LF, plus a directory entry "agency.txt/"
  zip64.zip    root.zip's tables written with ZIP64 sizes, offsets and end records throughout
"""
import zipfile

ROUTES = ("route_id,agency_id,route_short_name,route_long_name,route_desc,route_type,route_color,route_text_color\n"
          "R1,A1,12,Harbour – Airport,Express,3, ff8800 ,ffffff\n"
          "R2,A2,M4,\"Line M4, \"\"Night\"\"\",,+1,,\n")
TRIPS = ("route_id,service_id,trip_id,trip_headsign,trip_short_name,direction_id\n"
         "R1,WK,T1,Airport,,1\n"
         "R2,WK,T2, North ,N4,0\n")
AGENCY = ("agency_id,agency_name,agency_url,agency_timezone\n"
          "A1,Harbour Buses,https://example.org,Europe/Oslo\n"
          "A2,Metro,https://example.org,Europe/Oslo\n")


def write(path, prefix, routes, compression, extra_dir=None):
    with zipfile.ZipFile(path, "w", compression) as z:
        if prefix:
            z.writestr(zipfile.ZipInfo(prefix), b"")
        if extra_dir:
            z.writestr(zipfile.ZipInfo(extra_dir), b"")
        z.writestr(prefix + "routes.txt", routes)
        z.writestr(prefix + "trips.txt", TRIPS)
        z.writestr(prefix + "agency.txt", AGENCY)


write("folder.zip", "feed/", "\ufeff" + ROUTES.replace("\n", "\r\n"), zipfile.ZIP_DEFLATED)
write("root.zip", "", ROUTES, zipfile.ZIP_STORED, extra_dir="agency.txt/")
# Every size and offset above the limit: ZIP64 extra blocks, a ZIP64 end record and its locator.
zipfile.ZIP64_LIMIT = 0
zipfile.ZIP_FILECOUNT_LIMIT = 0
write("zip64.zip", "", ROUTES, zipfile.ZIP_DEFLATED)
