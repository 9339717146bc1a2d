// One fully decoded packet of each kind, compared whole as JSON: the kind, addresses, subject,
// position, the station record's stored form, the message and nested items.

#include <gtest/gtest.h>

#include <string>

#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_golden_test {

using aprs_fixtures::decodeLine;
using aprs_fixtures::packetJson;

// A row pairs one received line with the whole JSON expected of it. The fields point to string
// literals, which live for the whole run, so the table owns nothing. Read through such a pointer,
// a text ends at its first zero byte, so a line with a zero byte inside can't be held here. The
// initialisers go by position, and as all three have the same type, swapping two still compiles.
struct Golden {
  // Used only in the failure trace. It can differ from the decoded kind: "ultimeter" expects the
  // kind "weather", "gridBeacon" expects "position" and "testData" expects "invalid".
  const char* name;
  // The first colon ends the header, and later ones belong to the information field. In
  // "N0CALL>APRS::KB2ICI-14:ack12" the second colon is the data type identifier and the third
  // follows the nine characters of the addressee. A shorter addressee is padded, as W1AW is with
  // five spaces; dropping one would move the third colon out of its place.
  const char* line;
  // Neighbouring raw literals are joined with nothing between them, so a break may fall inside a
  // value: the telemetry row splits lastInformation after "255," and goes on with "073". The
  // delimiter j is needed because the data can hold a closing parenthesis followed by a quote, as
  // the lastDataType of the item row does, and that would end a raw literal without a delimiter.
  const char* json;
};

// The times follow from kReceived and change with it. Its 1710072000 seconds appear as
// 1710072000000 milliseconds in "received", and as 731764800.0 in message ids, which is 1710072000
// - 978307200, the seconds since the start of 2001. The stamp 092345z, received on 10 March at
// 12:00, means 9 March 23:45, which is 44100 seconds earlier: 1710027900000. The stamp 10090556
// means 9 October 2023 at 05:56, because October 2024 is still ahead.
const Golden kGoldens[] = {
    {"position",
     "N0CALL-9>APDR16,WIDE1-1*,WIDE2-1,qAR,W1GATE:"
     "=4903.50N/07201.75W>088/036 146.520MHz T088 +060 Test /A=001234",
     R"j({"kind":"position","source":"N0CALL-9","destination":"APDR16","subject":"N0CALL-9",)j"
     R"j("location":[49.05833333333333,-72.02916666666667],"station":{"kind":"station",)j"
     R"j("destination":"APDR16","deviceVendor":"Open Source","deviceModel":"APRSdroid",)j"
     R"j("deviceClass":"app","deviceOS":"Android","canMessage":true,"symbol":{"table":"/","code":">",)j"
     R"j("source":"information"},"positionForm":"uncompressed","altitude":1234,"course":88,"speed":36,)j"
     R"j("frequencyMHz":146.52,"toneHz":88.5,"offsetKHz":600,"comment":"Test",)j"
     R"j("path":{"hops":[{"call":"WIDE1-1","used":true},{"call":"WIDE2-1","used":false}],)j"
     R"j("gateway":"W1GATE","qConstruct":"qAR"},"heardDirect":false,"lastDataType":"=",)j"
     R"j("packetCounts":{"position":1},"received":1710072000000,)j"
     R"j("lastInformation":"=4903.50N/07201.75W>088/036 146.520MHz T088 +060 Test /A=001234"}})j"},
    {"compressed", "N0CALL>APRS,TCPIP*,qAC,THIRD:!/5L!!<*e7>7P[Compressed !W5 !",
     R"j({"kind":"position","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("location":[49.500083333333336,-72.75000393777269],"station":{"kind":"station",)j"
     R"j("destination":"APRS","deviceVendor":"Unknown","deviceModel":"Unknown","canMessage":false,)j"
     R"j("symbol":{"table":"/","code":">","source":"information"},"positionForm":"compressed",)j"
     R"j("daoDatum":"WGS84","daoPrecision":"thousandths","gpsFixCurrent":true,"nmeaSource":"RMC",)j"
     R"j("compressionOrigin":"Software","course":88,"speed":36,"comment":"Compressed",)j"
     R"j("path":{"hops":[{"call":"TCPIP","used":true}],"gateway":"THIRD","qConstruct":"qAC"},)j"
     R"j("heardDirect":false,"lastDataType":"!","packetCounts":{"position":1},"received":1710072000000,)j"
     R"j("lastInformation":"!/5L!!<*e7>7P[Compressed !W5 !"}})j"},
    {"weatherPosition",
     "W1WX>APX210:@092345z4903.50N/07201.75W_220/004g005t077r000p000P000h50b09900wRSW",
     R"j({"kind":"weather","source":"W1WX","destination":"APX210","subject":"W1WX",)j"
     R"j("location":[49.05833333333333,-72.02916666666667],"station":{"kind":"station",)j"
     R"j("destination":"APX210","deviceVendor":"Open Source","deviceModel":"Xastir",)j"
     R"j("deviceClass":"software","deviceOS":"Linux/Unix","canMessage":true,"symbol":{"table":"/",)j"
     R"j("code":"_","source":"information"},"reportedTime":1710027900000,"timeForm":"dhmZulu",)j"
     R"j("positionForm":"uncompressed","path":{"hops":[]},"heardDirect":true,)j"
     R"j("weather":{"windDirection":220,"windSpeed":4,"windGust":5,"temperature":77,"rainLastHour":0,)j"
     R"j("rainLast24Hours":0,"rainSinceMidnight":0,"humidity":50,"pressure":990,"observed":1710027900000,)j"
     R"j("software":"w","unitType":"RSW"},"lastDataType":"@","packetCounts":{"weather":1},)j"
     R"j("received":1710072000000,)j"
     R"j("lastInformation":"@092345z4903.50N/07201.75W_220/004g005t077r000p000P000h50b09900wRSW"}})j"},
    {"micE", "N0CALL-7>S32UVT-2,WIDE2-1:`(_fn,Oj/]\"4+}Monitoring 146.520=",
     R"j({"kind":"micE","source":"N0CALL-7","destination":"S32UVT-2","subject":"N0CALL-7",)j"
     R"j("location":[33.42733333333334,-112.129],"station":{"kind":"station","destination":"S32UVT-2",)j"
     R"j("deviceVendor":"Kenwood","deviceModel":"TM-D710","deviceClass":"rig","canMessage":true,)j"
     R"j("symbol":{"table":"/","code":"j","source":"information"},"positionForm":"micE",)j"
     R"j("gpsFixCurrent":true,"altitude":66,"course":251,"speed":21,"frequencyMHz":146.52,)j"
     R"j("frequencyFromText":true,"comment":"Monitoring 146.520","micEMessage":"Returning",)j"
     R"j("micEMessageIsCustom":false,"micEType":"]","micEPathCode":2,)j"
     R"j("micEStatusText":"]\"4+}Monitoring 146.520=","path":{"hops":[{"call":"WIDE2-1","used":false}]},)j"
     R"j("heardDirect":true,"lastDataType":"`","packetCounts":{"micE":1},"received":1710072000000,)j"
     R"j("lastInformation":"`(_fn,Oj/]\"4+}Monitoring 146.520="}})j"},
    {"object", "N0CALL>APWW11:;LEADER   *092345z4903.50N/07201.75W>088/036Object comment",
     R"j({"kind":"object","source":"N0CALL","destination":"APWW11","subject":"LEADER",)j"
     R"j("location":[49.05833333333333,-72.02916666666667],"station":{"kind":"object",)j"
     R"j("originator":"N0CALL","destination":"APWW11","deviceVendor":"KJ4ERJ","deviceModel":"APRSIS32",)j"
     R"j("deviceClass":"software","deviceOS":"Windows","canMessage":true,"symbol":{"table":"/",)j"
     R"j("code":">","source":"information"},"isKilled":false,"objectTimestamp":1710027900000,)j"
     R"j("reportedTime":1710027900000,"timeForm":"dhmZulu","positionForm":"uncompressed","course":88,)j"
     R"j("speed":36,"comment":"Object comment","path":{"hops":[]},"heardDirect":true,"lastDataType":";",)j"
     R"j("packetCounts":{"object":1},"received":1710072000000,)j"
     R"j("lastInformation":";LEADER   *092345z4903.50N/07201.75W>088/036Object comment"}})j"},
    {"item", "N0CALL>APRS:)AID #2!4903.50N/07201.75WA",
     R"j({"kind":"item","source":"N0CALL","destination":"APRS","subject":"AID #2",)j"
     R"j("location":[49.05833333333333,-72.02916666666667],"station":{"kind":"item",)j"
     R"j("originator":"N0CALL","destination":"APRS","deviceVendor":"Unknown","deviceModel":"Unknown",)j"
     R"j("symbol":{"table":"/","code":"A","source":"information"},"isKilled":false,)j"
     R"j("positionForm":"uncompressed","path":{"hops":[]},"heardDirect":true,"lastDataType":")",)j"
     R"j("packetCounts":{"item":1},"received":1710072000000,)j"
     R"j("lastInformation":")AID #2!4903.50N/07201.75WA"}})j"},
    {"message", "N0CALL>APRS::KB2ICI-14:Hello{12}AB",
     R"j({"kind":"message","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"message":1},"received":1710072000000,)j"
     R"j("lastInformation":":KB2ICI-14:Hello{12}AB"},"message":{"id":"N0CALL>KB2ICI-14:12@731764800.0",)j"
     R"j("kind":"message","sender":"N0CALL","addressee":"KB2ICI-14","text":"Hello","number":"12",)j"
     R"j("replyAck":"AB","group":null,"viaInternet":false}})j"},
    {"ack", "N0CALL>APRS::KB2ICI-14:ack12",
     R"j({"kind":"ack","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"ack":1},"received":1710072000000,)j"
     R"j("lastInformation":":KB2ICI-14:ack12"},"message":{"id":"N0CALL>KB2ICI-14:12@731764800.0",)j"
     R"j("kind":"ack","sender":"N0CALL","addressee":"KB2ICI-14","text":"","number":"12","replyAck":null,)j"
     R"j("group":null,"viaInternet":false}})j"},
    {"bulletin", "N0CALL>APRS::BLN1     :Snow tonight",
     R"j({"kind":"bulletin","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"bulletin":1},"received":1710072000000,)j"
     R"j("lastInformation":":BLN1     :Snow tonight"},)j"
     R"j("message":{"id":"N0CALL>BLN1:Snow tonight@731764800.0","kind":"bulletin","sender":"N0CALL",)j"
     R"j("addressee":"BLN1","text":"Snow tonight","number":null,"replyAck":null,"group":"1",)j"
     R"j("viaInternet":false}})j"},
    {"announcement", "N0CALL>APRS::BLNQ     :Swap meet",
     R"j({"kind":"announcement","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"announcement":1},"received":1710072000000,)j"
     R"j("lastInformation":":BLNQ     :Swap meet"},"message":{"id":"N0CALL>BLNQ:Swap meet@731764800.0",)j"
     R"j("kind":"announcement","sender":"N0CALL","addressee":"BLNQ","text":"Swap meet","number":null,)j"
     R"j("replyAck":null,"group":"Q","viaInternet":false}})j"},
    {"nwsBulletin", "N0CALL>APRS::NWS-WARN :Tornado{A1",
     R"j({"kind":"nwsBulletin","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"nwsBulletin":1},"received":1710072000000,)j"
     R"j("lastInformation":":NWS-WARN :Tornado{A1"},"message":{"id":"N0CALL>NWS-WARN:A1@731764800.0",)j"
     R"j("kind":"nws","sender":"N0CALL","addressee":"NWS-WARN","text":"Tornado","number":"A1",)j"
     R"j("replyAck":null,"group":"WARN","viaInternet":false}})j"},
    {"directedQuery", "N0CALL>APRS::W1AW     :?APRSP",
     R"j({"kind":"directedQuery","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"directedQuery":1},"received":1710072000000,)j"
     R"j("lastInformation":":W1AW     :?APRSP"},"message":{"id":"N0CALL>W1AW:?APRSP@731764800.0",)j"
     R"j("kind":"query","sender":"N0CALL","addressee":"W1AW","text":"?APRSP","number":null,)j"
     R"j("replyAck":null,"group":null,"viaInternet":false}})j"},
    {"itemInMessage", "N0CALL>APRS::W1AW     :)AID #2!4903.50N/07201.75WA{7",
     R"j({"kind":"message","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":":","packetCounts":{"message":1},"received":1710072000000,)j"
     R"j("lastInformation":":W1AW     :)AID #2!4903.50N/07201.75WA{7"},)j"
     R"j("message":{"id":"N0CALL>W1AW:7@731764800.0","kind":"itemInMessage","sender":"N0CALL",)j"
     R"j("addressee":"W1AW","text":")AID #2!4903.50N/07201.75WA","number":"7","replyAck":null,)j"
     R"j("group":null,"viaInternet":false},"items":[{"kind":"item","source":"N0CALL",)j"
     R"j("destination":"APRS","subject":"AID #2","location":[49.05833333333333,-72.02916666666667],)j"
     R"j("station":{"kind":"item","originator":"N0CALL","destination":"APRS","symbol":{"table":"/",)j"
     R"j("code":"A","source":"information"},"isKilled":false,"positionForm":"uncompressed",)j"
     R"j("packetCounts":{"item":1},"received":1710072000000}}]})j"},
    {"telemetry", "N0CALL>APRS:T#005,199,000,255,073,123,01101001 Balloon",
     R"j({"kind":"telemetry","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","path":{"hops":[]},"heardDirect":true,"telemetry":{"sequence":5,)j"
     R"j("sequenceText":"005","analog":[199,0,255,73,123],"digital":[false,true,true,false,true,false,)j"
     R"j(false,true],"isBase91":false,"comment":"Balloon","received":1710072000000},"lastDataType":"T",)j"
     R"j("packetCounts":{"telemetry":1},"received":1710072000000,"lastInformation":"T#005,199,000,255,)j"
     R"j(073,123,01101001 Balloon"}})j"},
    {"telemetryDefinition", "N0CALL>APRS::N0CALL-1 :EQNS.0,5.2,0,0,.53,-32",
     R"j({"kind":"telemetryDefinition","source":"N0CALL","destination":"APRS","subject":"N0CALL-1",)j"
     R"j("station":{"telemetryDefinition":{"equations":[{"a":0,"b":5.2,"c":0},{"a":0,"b":0.53,"c":-32}],)j"
     R"j("equationsReceived":1710072000000},"lastDataType":":","packetCounts":{"telemetryDefinition":1},)j"
     R"j("received":1710072000000,"lastInformation":":N0CALL-1 :EQNS.0,5.2,0,0,.53,-32"},)j"
     R"j("message":{"id":"N0CALL>N0CALL-1:EQNS.0,5.2,0,0,.53,-32@731764800.0",)j"
     R"j("kind":"telemetryDefinition","sender":"N0CALL","addressee":"N0CALL-1","text":"EQNS.0,5.2,0,0,)j"
     R"j(.53,-32","number":null,"replyAck":null,"group":null,"viaInternet":false}})j"},
    {"status", "N0CALL>APRS:>092345zNet tonight^B7",
     R"j({"kind":"status","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","beamHeading":110,"erpWatts":490,"status":"Net tonight",)j"
     R"j("statusTime":1710027900000,"statusReceived":1710072000000,"path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":">","packetCounts":{"status":1},"received":1710072000000,)j"
     R"j("lastInformation":">092345zNet tonight^B7"}})j"},
    {"capabilities", "N0CALL>APRS:<IGATE,MSG_CNT=43,LOC_CNT=14",
     R"j({"kind":"capabilities","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","capabilities":{"IGATE":"","LOC_CNT":"14","MSG_CNT":"43"},)j"
     R"j("path":{"hops":[]},"heardDirect":true,"lastDataType":"<","packetCounts":{"capabilities":1},)j"
     R"j("received":1710072000000,"lastInformation":"<IGATE,MSG_CNT=43,LOC_CNT=14"}})j"},
    {"query", "N0CALL>APRS:?APRS?",
     R"j({"kind":"query","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","query":"APRS?","path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":"?","packetCounts":{"query":1},"received":1710072000000,)j"
     R"j("lastInformation":"?APRS?"}})j"},
    {"userDefined", "N0CALL>APRS:{Q1abc",
     R"j({"kind":"userDefined","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","userDefinedId":"Q","userDefinedType":"1","userDefinedData":"abc",)j"
     R"j("path":{"hops":[]},"heardDirect":true,"lastDataType":"{","packetCounts":{"userDefined":1},)j"
     R"j("received":1710072000000,"lastInformation":"{Q1abc"}})j"},
    {"rawNmea", "N0CALL>GPSLJ:$GPWPL,4917.16,N,12310.64,W,003",
     R"j({"kind":"rawNmea","source":"N0CALL","destination":"GPSLJ","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"GPSLJ","symbol":{"table":"/","code":"j",)j"
     R"j("source":"destination"},"nmeaSentence":"$GPWPL,4917.16,N,12310.64,W,003","path":{"hops":[]},)j"
     R"j("heardDirect":true,"lastDataType":"$","packetCounts":{"rawNmea":1},"received":1710072000000,)j"
     R"j("lastInformation":"$GPWPL,4917.16,N,12310.64,W,003"},"items":[{"kind":"item","source":"N0CALL",)j"
     R"j("destination":"GPSLJ","subject":"003","location":[49.285999999999994,-123.17733333333332],)j"
     R"j("station":{"kind":"item","originator":"N0CALL","positionForm":"nmeaWpl",)j"
     R"j("packetCounts":{"item":1},"received":1710072000000}}]})j"},
    {"positionlessWeather", "N0CALL>APRS:_10090556c220s004g005t077r000p000P000h50b09900wRSW",
     R"j({"kind":"weather","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","path":{"hops":[]},"heardDirect":true,"weather":{"windDirection":220,)j"
     R"j("windSpeed":4,"windGust":5,"temperature":77,"rainLastHour":0,"rainLast24Hours":0,)j"
     R"j("rainSinceMidnight":0,"humidity":50,"pressure":990,"observed":1696830960000,"software":"w",)j"
     R"j("unitType":"RSW"},"lastDataType":"_","packetCounts":{"weather":1},"received":1710072000000,)j"
     R"j("lastInformation":"_10090556c220s004g005t077r000p000P000h50b09900wRSW"}})j"},
    {"ultimeter", "N0CALL>APRS:!!0064004002BC00102710",
     R"j({"kind":"weather","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","path":{"hops":[]},"heardDirect":true,"weather":{"windDirection":90,)j"
     R"j("windSpeed":6.21371,"temperature":70,"pressure":1000,"rainCounter":16,"rawFormat":"Ultimeter"},)j"
     R"j("lastDataType":"!","packetCounts":{"ultimeter":1,"weather":1},"received":1710072000000,)j"
     R"j("lastInformation":"!!0064004002BC00102710"}})j"},
    {"peetBros", "N0CALL>APRS:#W2,123",
     R"j({"kind":"weather","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","path":{"hops":[]},"heardDirect":true,"weather":{"remainder":"W2,123",)j"
     R"j("rawFormat":"Peet Bros"},"lastDataType":"#","packetCounts":{"peetBros":1,"weather":1},)j"
     R"j("received":1710072000000,"lastInformation":"#W2,123"}})j"},
    {"gridBeacon", "N0CALL>APRS:[IO91SX]hello",
     R"j({"kind":"position","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("location":[51.979166666666664,-0.45833333333333326],"station":{"kind":"station",)j"
     R"j("destination":"APRS","deviceVendor":"Unknown","deviceModel":"Unknown",)j"
     R"j("positionForm":"gridSquare","gridSquare":"IO91sx","comment":"hello","path":{"hops":[]},)j"
     R"j("heardDirect":true,"lastDataType":"[","packetCounts":{"maidenheadBeacon":1,"position":1},)j"
     R"j("received":1710072000000,"lastInformation":"[IO91SX]hello"}})j"},
    {"thirdParty", "N0CALL>APRS,WIDE2-1*:}W1AW>APRS,TCPIP,N0CALL*::N0CALL   :Hi{3",
     R"j({"kind":"message","source":"W1AW","destination":"APRS","subject":"W1AW",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":true,"path":{"hops":[{"call":"WIDE2-1","used":true}],)j"
     R"j("gateway":"N0CALL","network":"TCPIP","innerPath":"TCPIP*,N0CALL*"},"lastDataType":":",)j"
     R"j("packetCounts":{"message":1,"thirdParty":1},"received":1710072000000,)j"
     R"j("lastInformation":":N0CALL   :Hi{3"},"message":{"id":"W1AW>N0CALL:3@731764800.0",)j"
     R"j("kind":"message","sender":"W1AW","addressee":"N0CALL","text":"Hi","number":"3","replyAck":null,)j"
     R"j("group":null,"viaInternet":true}})j"},
    {"invalid", "N0CALL>APRS,WIDE1-1:!4963.50N/07201.75W-",
     R"j({"kind":"invalid","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","canMessage":false,"lastInvalidData":"!4963.50N/07201.75W-",)j"
     R"j("path":{"hops":[{"call":"WIDE1-1","used":false}]},"heardDirect":true,"lastDataType":"!",)j"
     R"j("packetCounts":{"invalid":1},"received":1710072000000,"lastInformation":"!4963.50N/07201.75W-"}})j"},
    {"testData", "N0CALL>APRS:,test data",
     R"j({"kind":"invalid","source":"N0CALL","destination":"APRS","subject":"N0CALL",)j"
     R"j("station":{"kind":"station","destination":"APRS","deviceVendor":"Unknown",)j"
     R"j("deviceModel":"Unknown","lastInvalidData":"test data","path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":",","packetCounts":{"invalid":1},"received":1710072000000,"lastInformation":",)j"
     R"j(test data"}})j"},
    {"beaconText", "N0CALL-5>BEACON:Just a beacon",
     R"j({"kind":"other","source":"N0CALL-5","destination":"BEACON","subject":"N0CALL-5",)j"
     R"j("station":{"kind":"station","destination":"BEACON","symbol":{"table":"/","code":"Y",)j"
     R"j("source":"ssid"},"beaconText":"Just a beacon","path":{"hops":[]},"heardDirect":true,)j"
     R"j("lastDataType":"J","packetCounts":{"other":1},"received":1710072000000,)j"
     R"j("lastInformation":"Just a beacon"}})j"},
};

// Positions are expected as signed decimal degrees, latitude first. 4903.50N is 49 + 3.50 / 60 =
// 49.0583, and 07201.75W is -(72 + 1.75 / 60) = -72.0292. In the compressed row 5L!! is the
// base-91 number 15427503, so the latitude is 90 - 15427503 / 380926 = 49.5; the 5 in "!W5 !" then
// adds 0.005 minutes, giving 49.500083, and the space after it adds nothing to the longitude. A
// grid square gives the position of its centre.
TEST(AprsGolden, EachPacketKindDecodesToItsGoldenJson) {
  // No packet is handed from one row to the next, so rows can be added in any order. They also pin
  // the units: in the Ultimeter row, hex 0064 is 100 tenths of a km/h, stored as 6.21371 mph, 0040
  // is 64 of 256 compass steps, or 90 degrees, and 02BC is 700 tenths of a degree, stored as 70.
  // In the status row, ^B7 gives a heading of 11 * 10 = 110 degrees and a power of 7 * 7 * 10 =
  // 490 watts.
  for (const auto& golden : kGoldens) {
    // The trace lasts until the end of this pass, so a failure below is printed with its row's
    // name. Otherwise a failed row would have to be recognised from its long JSON text.
    SCOPED_TRACE(golden.name);
    // The default reception time must stay, because the expected times are worked out from it. A
    // third-party line comes back as its inner packet: the source is W1AW, lastInformation is the
    // inner field, and the outer sender survives as the path's gateway. An item sent inside a
    // message stays nested under "items", and there its station has no path or lastInformation.
    const auto packet = decodeLine(golden.line);
    // Ends the whole test when a line gives no packet, because the optional is dereferenced next;
    // the rows after it are then not compared. Bad data still passes here, as it yields a packet
    // of kind invalid: "!4963.50N/07201.75W-" has 63 minutes, so the location is left out and the
    // field is kept as lastInvalidData.
    ASSERT_TRUE(packet);
    // The match is on text, so member order and number format count as well as values. Counters
    // and capabilities come sorted by name: LOC_CNT stands before MSG_CNT although the line sends
    // them the other way round. Coordinates carry their full digits, as in 49.285999999999994 for
    // 4917.16, so merely reordering the arithmetic in the decoder can change the last digit and
    // fail a row. A mismatch does not stop the loop, and the remaining rows are still compared.
    EXPECT_EQ(packetJson(*packet).jsonText(), golden.json);
  }
}

// Every prefix of every golden line decodes to a packet or to nothing, without throwing; a prefix
// that ends inside a field never makes the decoder read past it (the fuzz build checks that).
TEST(AprsGolden, EveryPrefixOfTheGoldenLinesDecodesOrGivesNothing) {
  // Sharing the table means that a new golden row is also tried here at each of its lengths. No
  // trace is set, because a failure below prints the prefix itself.
  for (const auto& golden : kGoldens) {
    // The copy gives the literal a length and a substr() to cut it with. Its terminating zero is
    // not counted in size(), so the longest prefix is the line itself.
    const std::string line = golden.line;
    // Both ends are included, so a line of n characters gives n + 1 cases, from the empty text to
    // the complete line. For the telemetry row, lengths 0 to 11 have no colon and give nothing,
    // length 12 is a header with an empty information field and gives nothing either, and length
    // 13 adds a lone "T", which decodes to kind other.
    for (size_t length = 0; length <= line.size(); ++length) {
      // The cut can fall anywhere, even in the middle of nested data.
      // "N0CALL>APRS,WIDE2-1*:}W1AW>" has a complete outer header but only part of an inner one,
      // so it is not unwrapped and stays a packet of the outer sender. The prefix is a string of
      // its own that ends at the cut, not a view into the longer line.
      const std::string prefix = line.substr(0, length);
      // The result is dropped because a packet and no packet are both acceptable for a cut line;
      // the cast to void states this and avoids an unused-result warning. An exception is recorded
      // as a failure and the loop goes on, so one run reports each prefix that throws.
      EXPECT_NO_THROW((void)decodeLine(prefix)) << prefix;
    }
  }
}

}  // namespace aprs_golden_test
