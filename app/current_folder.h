#pragma once
// Relative list entries, and relative paths kept in the table, are found from the process's current
// folder. Choosing a file in an open dialog makes that file's folder current; the save dialogs leave it.

#include <QString>

// Makes the folder of a file the operator chose in an open dialog the current folder.
void FollowChosenFile(const QString& chosenFile);
