// The converter's string table. The blanks are part of the texts: two before each path.
#include "messages.hpp"

namespace oz::converter {

namespace {

struct Entry {
  int number;
  const char* text;
};

// Rows are found by their number, so their order is free; were a number entered twice, the first
// row would win.
const Entry kTable[] = {
    {message::kSendingFile, "Envoi du fichier  %s  vers  %s."},
    {message::kConversionFinished, "La création des fichiers image est terminée."},
    {message::kConversionCancelled, "La création des fichiers image a été annulée."},
    {message::kCannotOpenFile, "Erreur lors de l'ouverture de  %s."},
    {message::kNothingSelected, "Aucun fichier n'a été sélectionné."},
    {message::kConversionFailed,
     "La création des images a échoué. Vérifiez si : Le lecteur n'est pas prêt. Le disque est plein. "
     "La protection en écriture est activée."},
    {message::kErrorCaption, "Erreur de conversion de ZENTRIX Converter"},
    {message::kInformationCaption, "ZENTRIX Converter"},
    {message::kCancelling, "Annulation..."},
    {message::kCannotReadFile, "Erreur lors de la lecture de  %s"},
};

}  // namespace

const char* messageText(int number) {
  for (const Entry& entry : kTable)
    if (entry.number == number) return entry.text;
  // An unknown number gives an empty text rather than null, because formatMessage builds a
  // std::string from the result.
  return "";
}

std::string formatMessage(int number, std::initializer_list<std::string> arguments) {
  // The explicit std::string lets the template settle on one String type for pattern and
  // arguments; a plain const char* would conflict with the argument list and not compile.
  return fillPlaceholders(std::string(messageText(number)), arguments);
}

}  // namespace oz::converter
