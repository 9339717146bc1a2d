#pragma once
// acarsdec and dumpvdl2 lines for the datalink tests and benchmarks, written after the members the
// two decoders document for their JSON output: one line of each kind a receiver box serves.

#include <string>

namespace datalink_lines {

// 2023-11-14 22:13:20 UTC: the time every line below was "heard".
inline constexpr double kHeardUnix = 1700000000;

// dumpvdl2: an aircraft's AVLC I frame carrying an ACARS H1 block with free text.
inline const std::string kVdl2AcarsDownlink =
    R"({"vdl2":{"app":{"name":"dumpvdl2","ver":"2.3.0"},"station":"home","t":{"sec":1700000000,"usec":250000},)"
    R"("freq":136975000,"burst_len_octets":38,"hdr_bits_fixed":0,"octets_corrected_by_fec":2,"idx":0,)"
    R"("sig_level":-20.5,"noise_level":-35.0,"freq_skew":0.4,)"
    R"("avlc":{"src":{"addr":"4ca7b5","type":"Aircraft","status":"Airborne"},"dst":{"addr":"10916C","type":"Ground station"},)"
    R"("cr":"Command","frame_type":"I","rseq":3,"sseq":2,"poll":false,)"
    R"("acars":{"err":false,"crc_ok":true,"more":false,"reg":".EI-DEO","mode":"2","label":"H1","blk_id":"5",)"
    R"("ack":"!","flight":"EI0123","msg_num":"M01","msg_num_seq":"A","sublabel":"DF","mfi":"M1",)"
    R"("msg_text":"good evening from the flight deck, all fine"}}}})";

// dumpvdl2: a ground station's supervisory frame to an aircraft.
inline const std::string kVdl2ReceiveReady =
    R"({"vdl2":{"t":{"sec":1700000001,"usec":0},"freq":136975000,"sig_level":-30.1,"noise_level":-44.0,)"
    R"("avlc":{"src":{"addr":"10916C","type":"Ground station","status":"On ground"},)"
    R"("dst":{"addr":"4CA7B5","type":"Aircraft"},"cr":"Response","frame_type":"S","cmd":"Receive Ready","pf":true,"rseq":4}}})";

// dumpvdl2: an aircraft's exchange-identification frame.
inline const std::string kVdl2Xid =
    R"({"vdl2":{"t":{"sec":1700000002,"usec":0},"freq":136975000,)"
    R"("avlc":{"src":{"addr":"4CA7B5","type":"Aircraft","status":"Airborne"},"dst":{"addr":"10916C","type":"Ground station"},)"
    R"("cr":"Command","frame_type":"U","cmd":"XID","pf":true,)"
    R"("xid":{"err":false,"type":"GSIF","type_descr":"Ground Station Information Frame",)"
    R"("vdl_params":[{"name":"ac_location","value":{"loc":{"lat":51.2,"lon":-0.1},"alt":35000}}]}}}})";

// dumpvdl2: a CPDLC downlink over the ATN chain X.25, CLNP, COTP.
inline const std::string kVdl2AtnCpdlc =
    R"({"vdl2":{"t":{"sec":1700000003,"usec":0},"freq":136975000,)"
    R"("avlc":{"src":{"addr":"4CA7B5","type":"Aircraft","status":"Airborne"},"dst":{"addr":"10916C","type":"Ground station"},)"
    R"("cr":"Command","frame_type":"I","rseq":1,"sseq":2,"poll":false,)"
    R"("x25":{"err":false,"pkt_type_name":"Data","clnp":{"err":false,"cotp":{"err":false,)"
    R"("cpdlc":{"err":false,"atc_downlink_message":{"header":{"msg_id":4,"msg_ref":2,"timestamp":{"hour":9,"min":5}},)"
    R"("atc_downlink_msg_element_id":{"choice_label":"WILCO","data":null}}}}}}}}})";

// dumpvdl2: a ground station's squitter to all stations, ACARS label SQ.
inline const std::string kVdl2Squitter =
    R"({"vdl2":{"t":{"sec":1700000004,"usec":0},"freq":136975000,)"
    R"("avlc":{"src":{"addr":"10916C","type":"Ground station","status":"On ground"},"dst":{"addr":"FFFFFF","type":"All stations"},)"
    R"("cr":"Command","frame_type":"U","cmd":"UI","pf":false,)"
    R"("acars":{"err":false,"crc_ok":true,"more":false,"reg":".......","mode":"2","label":"SQ","blk_id":"A",)"
    R"("ack":"\u0015","flight":"","msg_text":"02XAKBOSKBOS14220N07101WV136975/ARINC"}}}})";

// dumpvdl2: a downlink Q1 report with departure, four OOOI times and destination.
inline const std::string kVdl2OooiReport =
    R"({"vdl2":{"t":{"sec":1700000005,"usec":0},)"
    R"("avlc":{"src":{"addr":"400ABC","type":"Aircraft","status":"On ground"},"dst":{"addr":"10916C","type":"Ground station"},)"
    R"("acars":{"reg":"G-EUPT","mode":"2","label":"Q1","blk_id":"2","flight":"BA0012",)"
    R"("msg_text":"EGLL0930094511021115----KJFK"}}}})";

// acarsdec: an ARINC 622 ADS-C basic report with reference data, meteo and predicted route.
inline const std::string kAcarsAdsc =
    R"({"timestamp":1700000000.25,"station_id":"box","channel":2,"freq":131.550,"level":-22.1,"noise":-40.2,)"
    R"("error":0,"mode":"2","label":"B6","block_id":"3","ack":false,"tail":".N123AB","flight":"UA0917",)"
    R"("msgno":"M12A","text":"/ADSC.ABCXYZ.N123AB07","end":true,"app":{"name":"acarsdec","ver":"3.7"},)"
    R"("libacars":{"arinc622":{"msg_type":"adsc_msg","gs_addr":"ABCXYZ","air_addr":".N123AB","crc_ok":true,)"
    R"("adsc":{"err":false,"tags":[{"basic_report":{"lat":51.5,"lon":-30.25,"alt":35000,"ts_sec":1800.5,)"
    R"("pos_accuracy_nm":0.25,"nav_redundancy":true,"tcas_avail":true}},)"
    R"({"earth_ref_data":{"true_trk_deg":359.6,"true_trk_valid":true,"gnd_spd_kts":480.4,"vspd_ftmin":0}},)"
    R"({"meteo_data":{"wind_spd_kts":45,"wind_dir_true_deg":270,"wind_dir_valid":true,"temp_c":-56.5}},)"
    R"({"airframe_id":{"icao_id":11259375}},{"flight_id":{"flight_id":" UAL917 "}},)"
    R"({"predicted_route":{"next_wpt":{"lat":52,"lon":-25,"alt":35000,"eta_sec":600},"next_next_wpt":{}}}]}}}})";

// acarsdec: a CPDLC uplink (climb clearance) to the aircraft.
inline const std::string kAcarsCpdlcUplink =
    R"({"timestamp":1700000001,"station_id":"box","freq":131.550,"mode":"2","label":"AA","block_id":"A",)"
    R"("tail":"N123AB","text":"/KZNYCYA.AT1.N123AB","app":{"name":"acarsdec","ver":"3.7"},)"
    R"("libacars":{"arinc622":{"msg_type":"fans1a_cpdlc_msg","gs_addr":"KZNY","air_addr":"N123AB","crc_ok":true,)"
    R"("cpdlc":{"err":false,"atc_uplink_msg":{"header":{"msg_id":7,"msg_ref":3,"timestamp":{"hour":14,"min":3,"sec":22}},)"
    R"("atc_uplink_msg_element_id":{"choice_label":"CLIMB TO [altitude]","choice":"uM20Altitude",)"
    R"("data":{"alt":{"choice":"flight_level","flight_level":{"val":350,"unit":"ft"}}}}}}}}})";

// acarsdec: a media advisory (label SA): VDL2 established, satellite and HF available.
inline const std::string kAcarsMediaAdvisory =
    R"({"timestamp":1700000002,"mode":"2","label":"SA","block_id":"4","tail":"G-ABCD","text":"0EV121500V",)"
    R"("app":{"name":"acarsdec","ver":"3.7"},)"
    R"("libacars":{"media-adv":{"err":false,"version":0,"current_link":{"code":"V","descr":"VDL2","established":true,)"
    R"("time":{"hour":12,"min":15}},"links_avail":[{"code":"S","descr":"Satellite"},{"code":"H"},7]}}})";

// acarsdec: an H1 free-text downlink without application data.
inline const std::string kAcarsFreeText =
    R"({"timestamp":1700000003,"station_id":"box","channel":0,"freq":131.725,"level":-25.0,"noise":-41.0,)"
    R"("error":1,"mode":"2","label":"H1","block_id":"6","ack":"!","tail":"EI-ABC","flight":"EI0123",)"
    R"("msgno":"D01A","text":"please call ops when on the ground","end":true,"app":{"name":"acarsdec","ver":"3.7"}})";

}  // namespace datalink_lines
