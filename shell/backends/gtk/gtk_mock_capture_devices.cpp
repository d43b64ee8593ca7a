// Linked only into test programs: their web views may use fake cameras and microphones, so that
// permission requests fire on machines without capture devices.
extern "C" bool veskaro_mock_capture_devices() {
  return true;
}
