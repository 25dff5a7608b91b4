/*
 * Declares the components behind the three account forms. Their click handlers validate and then
 * start the matching routine, and the fields they work on come from the menu controller, so the
 * components hold no form data of their own.
 */
#pragma once

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text_input.h"

namespace wickspin::game {

// The sign-in form.
class SignInUser : public engine::Component {
public:
    static thread_local engine::Ref<SignInUser> instance;
    // The component that woke last on this thread is the one instance refers to.
    void Awake() override { instance = this; }

    void ClickLoginButton();
    // Takes references to the fields, not their text, which is read when the routine runs.
    engine::Routine SignInAPI(engine::Ref<engine::TextInput> email, engine::Ref<engine::TextInput> password);
};

// The sign-up form.
class SighUpUser : public engine::Component {
public:
    void OnEnable() override; // the form is opened: its fields and warnings start empty
    void CreateButton();
    engine::Routine SignupAPI(engine::Ref<engine::TextInput> name, engine::Ref<engine::TextInput> email,
                              engine::Ref<engine::TextInput> password);
    void OnvalueChangedNameField();
    void OnvalueChangedEmailField();
    void OnvalueChangedPasswordFiels();
};

// The password reset form.
class ForgetPassword : public engine::Component {
public:
    // Enabling the component is enough to get an empty form; callers need no separate reset.
    void OnEnable() override { ResetData(); }
    void Forgotpassword();
    engine::Routine ForgotPasswordAPI(engine::Ref<engine::TextInput> email, engine::Ref<engine::TextInput> password);
    void ResetData();
};

} // namespace wickspin::game
