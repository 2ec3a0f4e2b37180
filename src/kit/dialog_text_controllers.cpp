#include "kit/dialog_text_controllers.h"

#include <QLineEdit>
#include <QVBoxLayout>

DialogTextControllers::DialogTextControllers(int count, Builder builder, QWidget *parent)
    : QWidget(parent), builder_(std::move(builder)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    // The count is read once: the fields live as long as this component.
    for (int i = 0; i < count; ++i) {
        auto *field = new QLineEdit(this);
        field->hide();
        controllers_.append(field);
    }
    rebuild();
}

void DialogTextControllers::rebuild() {
    if (content_) {
        // Take the fields back before the old content goes, so they outlive it.
        for (QLineEdit *field : controllers_) {
            field->hide();
            field->setParent(this);
        }
        layout_->removeWidget(content_);
        delete content_;
        content_ = nullptr;
    }
    content_ = builder_ ? builder_(this, controllers_) : nullptr;
    if (content_) layout_->addWidget(content_);
}
