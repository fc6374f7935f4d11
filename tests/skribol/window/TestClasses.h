/*
 * Declares one factory per test class and maps each class name to its factory, so a runner can
 * pick a class by name without its definition. Looking a name up creates nothing; calling the
 * mapped function builds the object and hands over its ownership. Iteration follows the sorted
 * names, not the order written here.
 */
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace SkribolTest {

std::unique_ptr<QObject> MakeEditorSettingsTest();
std::unique_ptr<QObject> MakeEditorContentTest();
std::unique_ptr<QObject> MakeEditorActionsTest();
std::unique_ptr<QObject> MakeEditorLayoutTest();
std::unique_ptr<QObject> MakeAttachmentListTest();
std::unique_ptr<QObject> MakeEditorUsabilityTest();
std::unique_ptr<QObject> MakeEmptyCaptionTest();
std::unique_ptr<QObject> MakeEditorComposeTest();

inline std::map<std::string, std::function<std::unique_ptr<QObject>()>> TestClasses() {
    return {{"EditorSettingsTest", MakeEditorSettingsTest}, {"EditorContentTest", MakeEditorContentTest},
            {"EditorActionsTest", MakeEditorActionsTest},   {"EditorLayoutTest", MakeEditorLayoutTest},
            {"AttachmentListTest", MakeAttachmentListTest}, {"EditorUsabilityTest", MakeEditorUsabilityTest},
            {"EmptyCaptionTest", MakeEmptyCaptionTest},     {"EditorComposeTest", MakeEditorComposeTest}};
}

}  // namespace SkribolTest
