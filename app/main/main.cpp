// Tolvane: what the radio receivers around you hear, on a map.
#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Vomri");
  QApplication::setApplicationName("Tolvane");
  return 0;
}
